// The queue card's and the Changes tab's decisions, and the operations of the
// part their widgets call.

#include "views/workbench/changes_pane.h"

#include <filesystem>
#include <utility>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/conflicts/requests.h"
#include "views/editors/requests.h"
#include "views/framework/format.h"
#include "views/history/requests.h"
#include "views/stashes/requests.h"
#include "views/threeway/requests.h"
#include "views/workbench/requests.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Finds the change behind a list row, or null when there is no status, the row is out of range, or
// it is a header or directory. Both indexes are checked because the rows and the status are
// separate lists. The pointer goes into the status's own vector, so it must not be kept once the
// status is replaced.
const model::Change* changeOfRow(const WorkbenchPart& part, int row) {
  const SessionPart& s = part.session();
  if (!s.gitStatus || row < 0 || static_cast<size_t>(row) >= part.gitRows.size()) return nullptr;
  const workbenchRow& r = part.gitRows[static_cast<size_t>(row)];
  if (!r.file() || r.Change < 0 || static_cast<size_t>(r.Change) >= s.gitStatus->Changes.size()) {
    return nullptr;
  }
  return &s.gitStatus->Changes[static_cast<size_t>(r.Change)];
}

// A default-made item stands for the dividing line between groups of a menu.
MenuItem separator() {
  return MenuItem{};
}

}  // namespace

std::vector<queueTabView> queueTabs(const WorkbenchPart& part) {
  const SessionPart& s = part.session();
  const int64_t changes = s.gitStatus ? static_cast<int64_t>(s.gitStatus->Changes.size()) : 0;
  // The history summary comes through a callback that may not be set. An empty summary then stands
  // in for it.
  const HistorySummary history = s.historySummary ? s.historySummary() : HistorySummary{};
  struct Def {
    std::string label;
    int64_t count;
    bool show;
  };
  // The order must match the values of WorkbenchTab: the loop below uses an entry's position as
  // its tab number.
  const Def defs[kWorkbenchTabCount] = {
      // A count shows once its list is read: an unread list is not empty.
      {L::WorkbenchFilesTab(), 0, false},
      {L::WorkbenchChanges(), changes, true},
      {L::WorkbenchHistory(), static_cast<int64_t>(history.length), history.loaded},
      {L::WorkbenchBranches(), static_cast<int64_t>(s.gitBranches.size()), s.gitBranchesLoaded},
      {L::WorkbenchStashTab(), static_cast<int64_t>(s.gitStashes.size()), s.gitStashesLoaded},
  };
  std::vector<queueTabView> tabs;
  tabs.reserve(kWorkbenchTabCount);
  for (int i = 0; i < kWorkbenchTabCount; ++i) {
    const Def& d = defs[i];
    queueTabView t;
    t.tab = i;
    t.label = d.label;
    t.count = d.count;
    t.showCount = d.show;
    t.selected = s.workbenchTab() == static_cast<WorkbenchTab>(i);
    t.tooltip = d.label;
    // A count of zero is shown on the tab but left out of the tooltip, which then holds the label
    // alone.
    if (d.show && d.count > 0) {
      t.tooltip.append(" · ");
      t.tooltip.append(std::to_string(d.count));
    }
    tabs.push_back(std::move(t));
  }
  return tabs;
}

// Exactly one of the three sort chips is on while gitSortMode is 0, 1 or 2. The chips are made
// anew from the part's state on each call and hold none of their own.
std::vector<chipView> changesChips(const WorkbenchPart& part) {
  return {
      {ChangesChip::SortPath, L::WorkbenchSortPath(), part.gitSortMode == 0},
      {ChangesChip::SortStatus, L::WorkbenchSortStatus(), part.gitSortMode == 1},
      {ChangesChip::SortTime, L::WorkbenchSortTime(), part.gitSortMode == 2},
      {ChangesChip::Untracked, L::WorkbenchShowUntracked(), part.gitShowUntracked},
      // Always drawn on; its label and icon say the mode.
      {ChangesChip::Tree, part.gitTreeMode ? L::WorkbenchTree() : L::WorkbenchFlat(), true},
  };
}

void pressChangesChip(WorkbenchPart& part, ChangesChip chip) {
  switch (chip) {
    case ChangesChip::SortPath:
    case ChangesChip::SortStatus:
    case ChangesChip::SortTime:
      // The cast needs the sort chips' values to be the same numbers that changesChips compares
      // with gitSortMode. Reordering the enum would change what a chip sorts by.
      part.setGitSortMode(static_cast<int>(chip));  // a chip already on does nothing
      return;
    case ChangesChip::Untracked:
      part.toggleShowUntracked();
      return;
    case ChangesChip::Tree:
      part.setGitTreeMode(!part.gitTreeMode);
      return;
  }
}

// The order of the checks decides what is seen. Rows already built win over a running or stale
// status, so a reload does not blank the list, and an empty list is called loading before any
// reason for its emptiness is given.
ChangesBody changesBody(const WorkbenchPart& part) {
  const SessionPart& s = part.session();
  if (plainFolderShown(s)) return ChangesBody::NotRepo;
  if (!part.gitRows.empty()) return ChangesBody::Rows;
  if (s.gitStatusWait || s.gitStatusStale) return ChangesBody::Loading;
  if ((s.gitRepo && s.gitRepo->Bare) || (s.gitStatus && s.gitStatus->Bare))
    return ChangesBody::Bare;
  if (!base::TrimSpace(part.gitSearch).empty()) return ChangesBody::SearchEmpty;
  return ChangesBody::Clean;
}

// Builds the buttons of one group's header from the running batch. While a batch runs, every
// button is disabled except the running one when it can be cancelled. The conflict group has none.
std::vector<batchButtonView> groupBatchButtons(const WorkbenchPart& part, int group) {
  const SessionPart& s = part.session();
  const bool running = !s.batchOp().empty();
  auto button = [&](std::string batch, std::string label, bool danger) {
    batchButtonView b;
    // Compared before batch is moved into the view on the next line. The other way round, the
    // comparison would see a moved-from string.
    b.busy = s.batchOp() == batch;
    b.batch = std::move(batch);
    b.label = std::move(label);
    b.danger = danger;
    b.enabled = !running;
    // The running stage or unstage shows how far it got, and a press stops it.
    if (b.busy && part.gitBatchCancel) {
      // Three files done out of ten reads "3/10". The button then turns into Cancel and is enabled
      // again, which is how runGroupBatch comes to receive the same batch a second time.
      b.progress = std::to_string(part.gitBatchDone) + "/" + std::to_string(part.gitBatchTotal);
      b.label = L::ActionCancel();
      b.enabled = true;
    }
    return b;
  };
  switch (group) {
    case 0:
      return {button("unstage-all", L::WorkbenchUnstageAll(), false)};
    case 1:
      return {button("stage-all", L::WorkbenchStageAll(), false),
              button("discard-unstaged", L::WorkbenchDiscardUnstaged(), true)};
    default:
      return {};
  }
}

void runGroupBatch(WorkbenchPart& part, const std::string& batch) {
  const SessionPart& s = part.session();
  // While a batch runs, pressing its own button asks for it to be cancelled, and pressing any
  // other does nothing. A second batch is never started from here.
  if (!s.batchOp().empty()) {
    if (s.batchOp() == batch) part.cancelGroupBatch();
    return;
  }
  // Looks the batch up among the buttons of the staged and unstaged groups, so an unknown name or
  // a disabled button has no effect.
  for (int group = 0; group < 2; ++group) {
    for (const batchButtonView& b : groupBatchButtons(part, group)) {
      if (b.batch != batch || !b.enabled) continue;
      if (batch == "unstage-all") part.unstageAllChanges();
      if (batch == "stage-all") part.stageAllChanges();
      // Staging and unstaging start at once, but discarding is only asked for through a request.
      if (batch == "discard-unstaged") s.requests.ask(workbench::DiscardUnstaged{});
      return;
    }
  }
}

std::string changeRowTooltip(const model::Change& change) {
  std::string tip = change.Path;
  // Both numbers appear as soon as one of them is above zero: three additions and no deletions
  // give "+3 −0". With neither, the tip is the path alone.
  if (change.Additions > 0 || change.Deletions > 0) {
    tip.append("\n+");
    tip.append(std::to_string(change.Additions));
    tip.append(" \u2212");
    tip.append(std::to_string(change.Deletions));
  }
  return tip;
}

// Builds the menu for a file row and returns an empty one for any other row. The items hold
// references to the part and its session, so both must outlive the menu.
std::vector<MenuItem> changeRowMenu(WorkbenchPart& part, int row) {
  const model::Change* change = changeOfRow(part, row);
  if (!change) return {};
  SessionPart& s = part.session();
  const workbenchRow& r = part.gitRows[static_cast<size_t>(row)];
  // Copied, because the items run later, when the status that change points into may have been
  // replaced.
  const std::string path = change->Path;
  // The items act on what they capture.
  const auto open = actionItem(L::WorkbenchOpenExternal(), true,
                               [&part, path]() { part.openGitPathExternal(path); });
  std::vector<MenuItem> menu;
  menu.push_back(actionItem(r.Staged ? L::WorkbenchUnstage() : L::WorkbenchStage(), true,
                            [&part, row]() { part.stageRow(row); }));
  // A conflicted file is offered ways to resolve it in place of discard and stash.
  if (change->Conflict) {
    menu.push_back(actionItem(L::WorkbenchConflictBlocks(), true,
                              [&s, path]() { s.requests.ask(conflicts::OpenBlocks{path}); }));
    menu.push_back(actionItem(L::WorkbenchThreeWay(), true,
                              [&s, path]() { s.requests.ask(threeway::Open{path}); }));
    using conflicts::ResolveSide;
    for (auto [label, side] : {std::pair{L::WorkbenchUseOurs(), ResolveSide::Ours},
                               std::pair{L::WorkbenchUseTheirs(), ResolveSide::Theirs},
                               std::pair{L::WorkbenchUseBoth(), ResolveSide::Both}}) {
      // Both sides of a binary file cannot be kept.
      const bool can = side != ResolveSide::Both || !part.conflictBinary(path);
      // The item for both sides stays visible for a binary file but is disabled.
      menu.push_back(actionItem(label, can, s.requests.asker(conflicts::Resolve{path, side})));
    }
    // Opening externally sits with the conflict tools here. For other files the same item is added
    // at the very end, so each menu holds it once.
    menu.push_back(open);
  } else {
    menu.push_back(actionItem(L::WorkbenchDiscard(), true,
                              [&s, path]() { s.requests.ask(workbench::DiscardFile{path}); }));
    menu.push_back(actionItem(L::WorkbenchStashPath(), true,
                              [&s, path]() { s.requests.ask(stashes::StashFile{path}); }));
  }
  menu.push_back(separator());
  menu.push_back(actionItem(L::WorkbenchAIHistory(), true,
                            [&s, path]() { s.requests.ask(history::FileHistory{path}); }));
  menu.push_back(actionItem(L::WorkbenchBlame(), true,
                            [&s, path]() { s.requests.ask(history::Blame{path}); }));
  menu.push_back(separator());
  menu.push_back(
      actionItem(L::WorkbenchCopyPath(), true, [&part, path]() { part.copyGitPath(path); }));
  // Revealing needs the host, so without one the item is shown disabled.
  menu.push_back(actionItem(L::WorkbenchReveal(), s.host() != nullptr,
                            [&part, path]() { part.revealGitPath(path); }));
  if (!change->Conflict) menu.push_back(open);
  return menu;
}

// Each of the Files, History, Branches and Stashes tabs fills its own text and returns. Only what
// falls out of the switch gets the fetch state, the fetch button and the batch details.
queueFooterView queueFooter(const WorkbenchPart& part, const base::Time& now) {
  const SessionPart& s = part.session();
  queueFooterView f;
  switch (s.workbenchTab()) {
    case WorkbenchTab::Files:
      f.icon = FooterIcon::Folder;
      // A running search takes precedence over the match count, so the number of the previous
      // matches is not shown as the new result. With a blank query there is no text, only the busy
      // state of the folder load.
      if (s.filesSearchLoading) {
        f.busy = true;
        f.text = L::WorkbenchFilesSearching();
      } else if (!base::TrimSpace(s.filesQuery).empty()) {
        f.text = L::WorkbenchFilesMatches(static_cast<int64_t>(s.filesMatches.size()));
      } else {
        f.busy = s.filesLoading;
      }
      return f;
    case WorkbenchTab::History:
      f.icon = FooterIcon::Branch;
      f.text = std::to_string(s.historySummary ? s.historySummary().length : 0);
      f.text.append(" · ");
      f.text.append(branchLabel(s));
      return f;
    case WorkbenchTab::Branches: {
      f.icon = FooterIcon::Branch;
      int64_t local = 0;
      // Remote branches are in the same list and add nothing to the number.
      for (const model::Branch& b : s.gitBranches) local += b.Remote ? 0 : 1;
      f.text = std::to_string(local);
      f.text.append(" ");
      f.text.append(L::WorkbenchLocal());
      f.text.append(" · ");
      f.text.append(L::WorkbenchWorktreeCount(static_cast<int64_t>(s.gitWorktrees.size())));
      return f;
    }
    case WorkbenchTab::Stashes:
      f.icon = FooterIcon::Folder;
      f.text = L::WorkbenchStashCount(static_cast<int64_t>(s.gitStashes.size()));
      return f;
    // The Changes tab ends up here, and so does any tab that is not one of the workbench's own.
    default:
      break;
  }
  f.icon = FooterIcon::Cloud;
  const bool shown = repoOpen(s);
  if (!shown) {
    f.text = L::StatusNoRepo();
  } else {
    f.text = L::StatusFetched();
    // A zero time means no fetch is known. The text then stays without an age.
    if (!s.lastFetchAt.IsZero()) {
      f.text.append(" ");
      f.text.append(formatRelativeTime(s.lastFetchAt, now));
    }
  }
  // Details are offered only when the last batch left files that failed or were skipped.
  f.details = s.gitBatchOutcome() &&
              (!s.gitBatchOutcome()->Failed.empty() || !s.gitBatchOutcome()->Skipped.empty());
  f.fetch = shown;
  return f;
}

ViewerBody viewerBody(const WorkbenchPart& part) {
  const SessionPart& s = part.session();
  // A plain folder's Files tab previews its files; every other tab has no
  // Git state to show.
  if (plainFolderShown(s))
    return s.workbenchTab() == WorkbenchTab::Files ? ViewerBody::OtherTab : ViewerBody::NotRepo;
  // Only the workbench's own tabs other than Changes leave here. Any other tab goes on to the
  // checks of the Changes tab below.
  if (isWorkbenchTab(s.workbenchTab()) && s.workbenchTab() != WorkbenchTab::Changes) {
    return ViewerBody::OtherTab;
  }
  const bool listsChanges = s.gitStatus && !s.gitStatus->Changes.empty();
  if (s.gitSelectedPath().empty()) {
    // A stale status that still lists changes does not count as loading, so the list remains
    // usable while it is read again. A status being waited for always does.
    if (s.gitStatusWait || (s.gitStatusStale && !listsChanges)) return ViewerBody::Loading;
    return listsChanges ? ViewerBody::SelectFile : ViewerBody::Clean;
  }
  // Asked only once a path is selected. The conflict view takes the place of the plain file view
  // for that path.
  if (part.gitSelectedConflicted()) return ViewerBody::Conflict;
  return ViewerBody::File;
}

std::string cleanTreeHint(const WorkbenchPart& part) {
  const SessionPart& s = part.session();
  std::string commit = "—";
  // The remembered commit may belong to a repository opened earlier, so its ID is compared with
  // the open one's before it is used.
  if (s.gitRepo && s.lastCommitRepo() == s.gitRepo->ID && !s.lastCommit().Short.empty()) {
    commit = s.lastCommit().Short;
  } else if (s.gitStatus && !s.gitStatus->Head.empty()) {
    // The first eight characters of the head. A shorter head is taken whole, and with no head the
    // dash stays.
    commit = s.gitStatus->Head.substr(0, 8);
  }
  return L::WorkbenchEmptyTreeHint(commit);
}

void changesKeyStage(WorkbenchPart& part) {
  part.stageSelected();
}

void changesKeyDiscard(WorkbenchPart& part) {
  // The key only asks for the discard, while changesKeyStage acts on the selection directly.
  part.session().requests.ask(workbench::DiscardSelected{});
}

std::string gitAbsPath(const SessionPart& s, std::string_view path) {
  // An empty path is no path; any other is a file's literal name, blanks
  // included (" " is a file).
  if (path.empty()) return {};
  // An absolute path needs no repository and is only cleaned. A relative one needs an open
  // repository to be joined to.
  if (path.front() == '/') return base::CleanPath(path);
  if (!s.gitRepo) return {};
  std::string_view root = base::TrimSpace(s.gitRepo->GitRoot);
  // Root is the fallback when GitRoot is empty or blank.
  if (root.empty()) root = base::TrimSpace(s.gitRepo->Root);
  return base::JoinPath(root, path);
}

// ---- the part's operations of the Changes tab --------------------------------

void WorkbenchPart::setGitSearch(std::string text) {
  // Unchanged text returns early, so the selection is not thrown back to the first row for
  // nothing.
  if (text == gitSearch) return;
  gitSearch = std::move(text);
  // The rows are rebuilt before a row is selected, because the first row is picked from the
  // filtered list.
  syncGitRows();
  selectFirstGitRow();
  session().refresh();
}

void WorkbenchPart::chooseGitRow(int index) {
  selectGitRow(index);
  // In the compact layout, choosing a row also closes the queue.
  if (session().compactLayout()) queueOpen = false;
  session().refresh();
}

void WorkbenchPart::setGitChosen(std::set<std::string> keys) {
  gitChosen = std::move(keys);
}

void WorkbenchPart::copyGitPath(const std::string& path) {
  SessionPart& s = session();
  // Without a host nothing is copied, so the toast that reports the copy is left out too.
  if (!s.host()) return;
  s.host()->Copy(path);
  s.ShowToast(L::WorkbenchCopied());
}

void WorkbenchPart::revealGitPath(const std::string& path) {
  SessionPart& s = session();
  if (!s.host()) return;
  const std::string abs = gitAbsPath(s, path);
  // gitAbsPath gives an empty text when it cannot resolve the path, and then nothing is revealed.
  if (!abs.empty()) s.host()->Reveal(abs);
}

void WorkbenchPart::openGitPathExternal(const std::string& path) {
  // The request carries the absolute path, so whoever handles it needs no knowledge of the
  // repository's root.
  const std::string abs = gitAbsPath(session(), path);
  if (!abs.empty()) session().requests.ask(editors::Open{abs});
}

}  // namespace larkspire::views
