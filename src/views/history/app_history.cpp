// The History list: the first page and the further pages, the filter bar,
// the notices, choosing rows and the selection query.

#include <algorithm>
#include <utility>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/history/history_list.h"
#include "views/history/history_memory.h"
#include "views/history/history_part.h"
#include "views/session/session_events.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

// A repository is shown and not opening: the list may load.
bool historyRepoShown(const SessionPart& s) {
  return s.gitRepo && !s.gitRepo->Root.empty() && !s.gitOpening;
}

// The request of a page from the list's current filters.
model::HistoryRequest historyRequestOf(const HistoryPart& part, int64_t skip) {
  model::HistoryRequest req;
  req.RepoID = part.session().gitRepo->ID;
  // Every filter is read from the part's fields at this moment, so callers must store a changed
  // filter before they ask for a reload.
  req.Branch = historyBranchFor(part.gitHistoryRef, part.gitHistoryBranch);
  req.Path = part.gitHistoryPath;
  req.Skip = skip;
  req.Limit = kHistoryPageSize;
  req.All = part.gitHistoryAll;
  // The search box is one text; its parts become separate fields of the request.
  const historyFilter f = splitHistoryFilter(part.gitHistorySearch);
  req.Grep = f.Grep;
  req.Author = f.Author;
  req.Content = f.Content;
  req.Since = f.Since;
  req.Until = f.Until;
  return req;
}

// These codes keep their own banner text and recovery actions.
bool historyKeepsOwnBanner(std::string_view code) {
  return code == "git_auth" || code == "git_locked" || code == "git_missing";
}

}  // namespace

// Starts from the top without holding the selection, and does nothing if the list already answers
// the current filters.
void HistoryPart::reloadHistory() {
  loadHistoryFirstPage(false, false);
}

// Forces a read even when the same request has just been answered or is still running.
void HistoryPart::rereadHistory() {
  loadHistoryFirstPage(false, true);
}

void HistoryPart::reloadHistoryKeepingPlace() {
  // A list never read waits for its first showing; one still loading may
  // have read the refs before they moved.
  if (!gitHistoryLoaded && !gitHistoryReloading) return;
  loadHistoryFirstPage(true, false);
}

// Called when refs move. Off the History tab it only notes the debt, so many moves cost a single
// reload when reloadOwedHistory runs. A list never read owes nothing.
void HistoryPart::followRefs() {
  if (session().workbenchTab() == WorkbenchTab::History) {
    reloadHistoryKeepingPlace();
  } else if (gitHistoryLoaded || gitHistoryReloading) {
    gitHistoryOwed = true;
  }
}

void HistoryPart::reloadOwedHistory() {
  if (!gitHistoryOwed || session().workbenchTab() != WorkbenchTab::History) return;
  gitHistoryOwed = false;
  reloadHistoryKeepingPlace();
}

// Tells whether the list, landed or still loading, already serves req. It must be the same
// request, begun after the last notice that refs moved. A failed read clears gitHistoryReadAt and
// so never counts, and a pending focus always needs a fresh page to be applied to.
bool HistoryPart::historyAnswers(const model::HistoryRequest& req) const {
  constexpr size_t kRefs = model::RepoChangeKindIndex(&model::RepoChange::refs);
  const auto never = model::RepoChangeClock::time_point{};
  return gitHistoryReadAt != never && gitHistoryFocus.empty() && req == gitHistoryReadReq &&
         (gitHistoryLoad.running() || gitHistoryLoaded) &&
         gitHistoryReadAt > session().repoToldAt[kRefs];
}

// The one place that starts a first page. keepPlace tries to select the same commit again
// afterwards; force skips both shortcuts below. The filters are taken from the fields, and the
// outcome goes to takeHistoryFirstPage.
void HistoryPart::loadHistoryFirstPage(bool keepPlace, bool force) {
  if (!historyRepoShown(session()) || !session().services().History()) return;
  const model::HistoryRequest req = historyRequestOf(*this, 0);
  if (!force && historyAnswers(req)) return;
  // The same request is running but historyAnswers refused it, so refs moved after it began. Let
  // it finish and queue one more read: five moves during one load still cost a single extra read,
  // and the running one is not restarted each time.
  if (!force && gitHistoryLoad.running() && req == gitHistoryReadReq && gitHistoryFocus.empty()) {
    gitHistoryRereadQueued = true;
    return;
  }
  // The read started below begins after those moves, so a queued one is no longer needed.
  gitHistoryRereadQueued = false;
  gitHistoryReloading = true;
  gitHistoryLoadingMore = false;
  gitHistoryLoadMoreFailed = false;
  gitHistoryMoreLoad.cancel();  // a further page of the old list means nothing now
  gitHistoryReadReq = req;
  // Stamped at the start, not on arrival. A refs notice that comes while the read runs is then
  // later than the stamp, and the page does not pass for current.
  gitHistoryReadAt = model::RepoChangeClock::now();
  // The commit to select again, where the new page still lists it.
  std::string keep;
  // The hash is kept rather than the row, because rows shift: after two new commits on top, the
  // commit at row 4 sits at row 6.
  if (keepPlace && gitCommitSelected >= 0 && gitCommitSelected < std::ssize(gitHistory)) {
    keep = gitHistory[gitCommitSelected].hash();
  }
  auto history = session().services().History();
  gitHistoryLoad.start(
      session(), "git.history", TaskKind::Quiet, req.RepoID,
      [history, req](const base::Context& ctx) { return history->History(ctx, req); },
      [this, req, keepPlace, keep](base::Result<model::HistoryPage> got) {
        gitHistoryReloading = false;
        // The page is taken before any queued reread, so that the reread remembers the commit this
        // page selected.
        takeHistoryFirstPage(req, keepPlace, keep, std::move(got));
        // The refs moved while it ran: once more, from where this page left
        // the list.
        if (std::exchange(gitHistoryRereadQueued, false)) reloadHistoryKeepingPlace();
      },
      [this, req](base::Result<model::HistoryPage> got) {
        // Superseded in its own repository, or cancelled: nothing to keep.
        if (session().gitRepo && session().gitRepo->ID == req.RepoID) return;
        if (!got && apperr::CodeOf(got.error()) == apperr::codes::Cancelled) return;
        // Another repository is shown by now. The page is still good for its own, so it goes into
        // that repository's remembered record instead of the visible list.
        session().repoMemory.slot<HistoryMemory>().patch(req.RepoID, [&](HistoryMemory& m) {
          m.Reloading = false;
          if (!got) return;  // the record keeps the list it had
          m.History.assign(got->Commits);
          m.Loaded = true;
          m.HasMore = got->HasMore;
          m.Stale = false;
          // The new list starts at its first row, or at -1 when it has none; in that case the
          // remembered detail has no commit to belong to and is cleared as well.
          m.CommitSelected = m.History.empty() ? -1 : 0;
          if (m.History.empty()) m.CommitDetail = {};
        });
      });
  session().refresh();
}

// Puts a first page in place and decides the selection in a fixed order: a pending focus, then the
// kept commit, then the first row, and for an empty list nothing.
void HistoryPart::takeHistoryFirstPage(const model::HistoryRequest& req, bool keepPlace,
                                       const std::string& keep,
                                       base::Result<model::HistoryPage> got) {
  if (!got) {
    // Clearing the stamp stops the failed read from answering the next reload. The old rows stay
    // visible, marked stale, and maybeLoadMoreHistory does not page a stale list.
    gitHistoryReadAt = {};
    gitHistoryStale = true;
    const base::Err err = got.error();
    session().reportError(err);
    if (!historyKeepsOwnBanner(apperr::CodeOf(err))) {
      session().ShowError(locales::WorkbenchHistoryStale(), "git");
    }
    session().refresh();
    return;
  }
  gitHistoryStale = false;
  gitHistoryLoaded = true;
  gitHistory.assign(got->Commits);
  ++gitHistoryRevision;
  gitHistoryHasMore = got->HasMore;
  // The focus is good for one page only. Left set, it would make historyAnswers refuse every later
  // request and would pull the selection back each time.
  const std::string focus = std::exchange(gitHistoryFocus, {});
  // Looked up only after the new rows are assigned, so this is the row in the new list; -1 means
  // the commit is not on this page.
  const int kept = keep.empty() ? -1 : historyRowOf(keep);
  gitCommitSelected = -1;
  if (!focus.empty()) {
    // The jump shows its own commit's detail: select its row only.
    gitCommitSelected = historyRowOf(focus);
  } else if (kept >= 0) {
    // The same commit, with the refs that point at it now.
    gitCommitSelected = kept;
    // When the detail already shows this commit, only its refs can have changed; copying them
    // avoids loading the detail again.
    if (sameGitRev(gitCommitDetail.Hash, keep)) {
      gitCommitDetail.Refs = gitHistory[kept].refs();
    } else {
      loadCommitDetail(keep);
    }
  } else if (!gitHistory.empty()) {
    gitCommitSelected = 0;
    loadCommitDetail(gitHistory.front().hash());
  } else {
    // No commit is left to describe, so the old detail and its rows must not stay beside an empty
    // list.
    gitCommitDetail = {};
    gitCommitRows.clear();
    ++gitCommitRowsRevision;
  }
  // Only a fresh file history announces its count; a reload that keeps the place stays silent. The
  // "many" text is used when further pages exist, since the count then covers just the first one.
  if (!keepPlace && !req.Path.empty() && !gitHistory.empty()) {
    const std::string n = std::to_string(gitHistory.size());
    session().ShowToast(gitHistoryHasMore ? locales::WorkbenchFileHistoryToastMany(n)
                                          : locales::WorkbenchFileHistoryToast(n));
  }
  session().refresh();
}

// Fetches the page after the rows already listed. It refuses while a first page is loading,
// because the offset would be counted on a list about to be replaced.
void HistoryPart::loadMoreHistory() {
  if (!historyRepoShown(session()) || !session().services().History()) return;
  if (gitHistoryLoadingMore || gitHistoryReloading || !gitHistoryHasMore || gitHistory.empty()) {
    return;
  }
  // With 120 rows listed the request skips 120 commits and continues from there.
  const model::HistoryRequest req = historyRequestOf(*this, std::ssize(gitHistory));
  gitHistoryLoadingMore = true;
  gitHistoryLoadMoreFailed = false;
  auto history = session().services().History();
  gitHistoryMoreLoad.start(
      session(), "git.history.more", TaskKind::Quiet, req.RepoID,
      [history, req](const base::Context& ctx) { return history->History(ctx, req); },
      [this](base::Result<model::HistoryPage> got) {
        gitHistoryLoadingMore = false;
        if (!got) {
          // Remembered so that maybeLoadMoreHistory does not repeat the failing request for as
          // long as the view rests at the end.
          gitHistoryLoadMoreFailed = true;
          session().reportError(got.error());
          session().refresh();
          return;
        }
        appendHistoryPage(std::move(*got));
        session().refresh();
      });
  session().refresh();
}

void HistoryPart::appendHistoryPage(model::HistoryPage page) {
  // Refs moved since the first page: the page overlaps the list. Start again
  // from the top, keeping the selected commit.
  for (const auto& c : page.Commits) {
    // Example: 120 rows are listed and one commit is added on top. Skipping 120 now starts at the
    // commit that was last in the list, so its hash is found and appending would show it twice.
    if (historyRowOf(c.Hash) < 0) continue;
    if (gitCommitSelected >= 0 && gitCommitSelected < std::ssize(gitHistory)) {
      // Handing the selection over as the focus selects its row on the new page without loading
      // its detail again.
      gitHistoryFocus = gitHistory[gitCommitSelected].hash();
    }
    // Forced, because the filters have not changed and an ordinary reload could take the
    // overlapping list for a current answer.
    rereadHistory();
    return;
  }
  // Lanes arrive continued from the page before: append them as they are.
  gitHistory.append(page.Commits);
  gitHistoryHasMore = page.HasMore;
}

void HistoryPart::maybeLoadMoreHistory(bool atEnd) {
  if (!historyRepoShown(session()) || gitHistory.empty() || gitHistoryStale) return;
  if (!gitHistoryHasMore && !gitHistoryLoadMoreFailed) return;
  // Moving away from the end forgives the failure, so the next arrival at the end tries again.
  if (gitHistoryLoadMoreFailed && !atEnd) gitHistoryLoadMoreFailed = false;
  if (gitHistoryHasMore && !gitHistoryLoadingMore && !gitHistoryReloading &&
      !gitHistoryLoadMoreFailed && atEnd) {
    loadMoreHistory();
  }
}

// ---- filter bar and notices --------------------------------------------------

std::vector<std::string> HistoryPart::historyBranchLabels() const {
  // The entry for the current branch is always first, so the list is never empty and
  // historyBranchLabelShown can rely on front(). Remote branches are left out.
  std::vector<std::string> labels{locales::WorkbenchHistoryCurrentBranch()};
  for (const auto& b : session().gitBranches) {
    if (!b.Remote) labels.push_back(b.Name);
  }
  return labels;
}

bool HistoryPart::historyBranchSelectShown() const {
  if (gitHistoryAll || !gitHistoryPath.empty()) return false;
  return std::any_of(session().gitBranches.begin(), session().gitBranches.end(),
                     [](const model::Branch& b) { return !b.Remote; });
}

std::string HistoryPart::historyBranchLabelShown() const {
  const auto labels = historyBranchLabels();
  // The search starts after the fixed first entry. A stored label whose branch is gone falls back
  // to that entry.
  if (!gitHistoryBranchLabel.empty() &&
      std::find(labels.begin() + 1, labels.end(), gitHistoryBranchLabel) != labels.end()) {
    return gitHistoryBranchLabel;
  }
  return labels.front();
}

void HistoryPart::chooseHistoryBranch(const std::string& label) {
  const bool current = label == locales::WorkbenchHistoryCurrentBranch();
  gitHistoryBranchLabel = label;
  // An empty branch stands for the current one; the label is kept separately for display.
  gitHistoryBranch = current ? std::string() : label;
  reloadHistory();
  session().refresh();
}

// Drops the branch filter when its local branch no longer exists. The fields are cleared before
// the reload because the request is built from them.
void HistoryPart::reconcileHistoryBranchFilter() {
  if (gitHistoryBranch.empty()) return;
  const bool exists =
      std::any_of(session().gitBranches.begin(), session().gitBranches.end(),
                  [&](const model::Branch& b) { return !b.Remote && b.Name == gitHistoryBranch; });
  if (exists) return;
  gitHistoryBranch.clear();
  gitHistoryBranchLabel.clear();
  reloadHistory();
}

void HistoryPart::setHistoryAll(bool all) {
  gitHistoryAll = all;
  session().updateSettings([all](config::Settings& settings) {
    settings.Git.HistoryAll = all;
    return base::Err();
  });
  reloadHistory();
}

void HistoryPart::clearFileHistory() {
  retargetHistory({}, {});
  session().refresh();
}

// Rows of another path or ref are cleared at once, so they are not shown under the new target
// while it loads. With the same target they stay until the answer. The comparison has to come
// before the moves, which change both fields.
void HistoryPart::retargetHistory(std::string path, std::string ref) {
  if (path != gitHistoryPath || ref != gitHistoryRef) {
    gitHistory.clear();
    ++gitHistoryRevision;
    gitHistoryHasMore = false;
  }
  gitHistoryPath = std::move(path);
  gitHistoryRef = std::move(ref);
  reloadHistory();
}

// ---- rows and selection --------------------------------------------------------

void HistoryPart::chooseHistoryRow(int row) {
  if (row < 0 || row >= std::ssize(gitHistory)) return;
  gitCommitSelected = row;
  loadCommitDetail(gitHistory[row].hash());
  session().events.publish(session::QueueChoiceMade{});
  session().refresh();
}

// Moves the selection at once but delays the detail, so running through many rows does not load
// each commit. settleHistoryDetail does the load once the cursor has rested.
void HistoryPart::moveHistoryCursor(int row) {
  if (row < 0 || row >= std::ssize(gitHistory)) return;
  gitCommitSelected = row;
  // A detail still loading belongs to a row the cursor has left and must not land under the new
  // one.
  gitCommitDetailLoad.cancel();
  const std::string hash = gitHistory[row].hash();
  if (hash == gitCommitDetail.Hash) {
    // Back on the shown commit before the cursor rested elsewhere.
    gitCommitPending.clear();
    gitCommitLoading = false;
  } else {
    gitCommitPending = hash;
    // Each move sets the deadline anew, so the wait counts from the last one.
    gitCommitPendingDue = std::chrono::steady_clock::now() + kHistoryDetailSettle;
    gitCommitLoading = true;
  }
  session().events.publish(session::QueueChoiceMade{});
  session().refresh();
}

// Meant to be called again after the returned wait. An empty result means nothing is pending, or
// that the load has just been started.
std::optional<std::chrono::milliseconds> HistoryPart::settleHistoryDetail(
    std::chrono::steady_clock::time_point now) {
  if (gitCommitPending.empty()) return std::nullopt;
  if (now < gitCommitPendingDue) {
    // Rounded up: with 0.4 ms left the answer is 1 ms. Rounding down would give 0 and wake the
    // caller before the deadline.
    return std::chrono::ceil<std::chrono::milliseconds>(gitCommitPendingDue - now);
  }
  // The pending hash is emptied as it is taken, so the next call does not start the same load
  // again.
  loadCommitDetail(std::exchange(gitCommitPending, {}));
  session().refresh();
  return std::nullopt;
}

int HistoryPart::historyRowOf(const std::string& hash) {
  return gitHistory.find(hash);
}

// Returns the selection in list order, whatever the order of picking, and without the commits that
// are not listed now.
std::vector<std::string> HistoryPart::selectedCommitHashes() {
  std::vector<std::pair<int, std::string>> rows;
  rows.reserve(gitCommitSelection.size());
  for (const auto& hash : gitCommitSelection) {
    if (int row = historyRowOf(hash); row >= 0) rows.emplace_back(row, hash);
  }
  // Pairs compare by row first, which gives the order from top to bottom.
  std::sort(rows.begin(), rows.end());
  std::vector<std::string> hashes;
  hashes.reserve(rows.size());
  for (auto& [row, hash] : rows) hashes.push_back(std::move(hash));
  return hashes;
}

// Gives the hashes only if at least two are selected and their rows have no gap: rows 3, 4, 5
// pass, rows 3, 5 do not. The hashes come sorted, so each must sit exactly i rows below the first.
std::optional<std::vector<std::string>> HistoryPart::selectedContiguousHashes() {
  std::vector<std::string> hashes = selectedCommitHashes();
  if (hashes.size() < 2) return std::nullopt;
  const int first = historyRowOf(hashes.front());
  for (size_t i = 1; i < hashes.size(); ++i) {
    if (historyRowOf(hashes[i]) != first + static_cast<int>(i)) return std::nullopt;
  }
  return hashes;
}

}  // namespace larkspire::views
