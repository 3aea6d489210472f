// Creating, switching, tracking, renaming, merging (with its read-only
// preview) and rebasing branches, and the detail pane's recent commits.

#include <memory>
#include <string>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/branches/branches_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

namespace L = locales;

namespace {

// Compares by ID, because the session may show another repository, or none, by the time a task
// lands.
bool repoStillShown(const SessionPart& s, const std::string& repoID) {
  return s.gitRepo && s.gitRepo->ID == repoID;
}

// A branch's upstream is configuration that the status and the branch list
// show beside the refs.
constexpr model::RepoChange kUpstreamChanged{.refs = true, .config = true};
// What a switch writes: HEAD, the staging area and the files.
constexpr model::RepoChange kSwitched{.refs = true, .index = true, .worktree = true};

}  // namespace

// Keeps the start point apart from the typed name. An empty start is allowed; createBranchAt takes
// it as HEAD.
void BranchesPart::openCreateBranchFrom(std::string_view start) {
  SessionPart& s = session();
  gitNewBranchStart = std::string(base::TrimSpace(start));
  s.gitNewBranch.clear();
  s.branchCreateOpen = true;
  s.refresh();
}

void BranchesPart::cancelCreateBranch() {
  SessionPart& s = session();
  // While the create runs the form cannot be closed, so its done step finds the name and start it
  // may have to show again.
  if (branchCreateBusy) return;
  s.branchCreateOpen = false;
  gitNewBranchStart.clear();
  s.refresh();
}

void BranchesPart::createNewBranch() {
  createBranchAt(gitNewBranchStart);
}

// Ignores the start the form was opened with, and leaves it stored in case the create fails.
void BranchesPart::createBranchAtHead() {
  createBranchAt("HEAD");
}

// Creates from the typed name and the given start. A missing name is reported at once, without a
// task; a second call while one runs is ignored.
void BranchesPart::createBranchAt(std::string_view rawStart) {
  SessionPart& s = session();
  auto branches = s.services().Branches();
  if (!s.gitRepo || branchCreateBusy) return;
  const std::string name(base::TrimSpace(s.gitNewBranch));
  if (name.empty()) {
    s.reportError(apperr::New(apperr::codes::Validation, "git.branch", "missing name"));
    s.refresh();
    return;
  }
  if (!branches) return;
  model::BranchRequest req;
  req.RepoID = s.gitRepo->ID;
  req.Name = name;
  const std::string start(base::TrimSpace(rawStart));
  // An empty start becomes "HEAD" and is not left out: a request with a name and no start is what
  // switchBranch sends.
  req.Start = start.empty() ? "HEAD" : start;
  branchCreateBusy = true;
  s.refresh();
  s.background(
      "git.branch.create", TaskKind::Normal,
      [branches, req](const base::Context& ctx) { return branches->Branch(ctx, req); },
      [this, req](const base::Err& err) {
        SessionPart& s = session();
        // Lowered before any of the returns below, since the flag blocks the form in every
        // repository and would lock it for good if one path missed it.
        branchCreateBusy = false;
        if (err) {
          // The form stays open with its text, so the name can be corrected and sent again.
          s.reportError(err);
          s.refresh();
          return;
        }
        // A form left open in another repository keeps what was typed there.
        if (!repoStillShown(s, req.RepoID)) return;
        s.gitNewBranch.clear();
        gitNewBranchStart.clear();
        s.branchCreateOpen = false;
        s.ShowToast(L::WorkbenchBranchCreated(branchLineText(req.Name)));
        // The list is read again on the refs' change.
        s.repoWritten({.refs = true});
        s.refresh();
      });
}

// Takes local and remote-tracking names alike, as the row menu passes both. The request carries
// just the repository and the name.
void BranchesPart::switchBranch(std::string_view raw) {
  SessionPart& s = session();
  auto branches = s.services().Branches();
  const std::string name(base::TrimSpace(raw));
  if (!branches || !s.gitRepo || name.empty()) return;
  model::BranchRequest req;
  req.RepoID = s.gitRepo->ID;
  req.Name = name;
  // Opens a write that the done step closes with endWrite on success and on failure. Both calls
  // take the same change value, so a new early return there must not skip the closing one.
  s.beginWrite(kSwitched);
  s.background(
      "git.branch.switch", TaskKind::Normal,
      [branches, req](const base::Context& ctx) { return branches->Branch(ctx, req); },
      [this, repoID = req.RepoID](const base::Err& err) {
        SessionPart& s = session();
        if (err) {
          // The dirty block offers the shown repository's changes and
          // stashes: a refusal from a repository no longer shown is not
          // about them.
          s.reportError(err, {.BranchDirtyBlock = apperr::Is(err, apperr::codes::GitDirty) &&
                                                  repoStillShown(s, repoID)});
        } else {
          s.clearError();
          s.repoWritten(kSwitched);
        }
        s.endWrite(kSwitched);
        s.refresh();
      });
}

void BranchesPart::setUpstreamTo(std::string_view raw) {
  SessionPart& s = session();
  auto remotes = s.services().Remotes();
  if (!remotes || !s.gitRepo || !s.gitStatus) return;
  // The branch that gets the upstream is the checked-out one from the status; the argument is the
  // upstream itself. If the status has no branch name, nothing happens.
  const std::string branch(base::TrimSpace(s.gitStatus->Branch));
  const std::string upstream(base::TrimSpace(raw));
  if (branch.empty() || upstream.empty()) return;
  const std::string repoID = s.gitRepo->ID;
  s.background(
      "git.branch.upstream", TaskKind::Normal,
      [remotes, repoID, branch, upstream](const base::Context& ctx) {
        return remotes->SetUpstream(ctx, repoID, branch, upstream);
      },
      [this, repoID, branch, upstream](const base::Err& err) {
        SessionPart& s = session();
        // A result for a repository no longer shown is dropped whole, its error included.
        if (!repoStillShown(session(), repoID)) return;
        if (err) {
          s.reportError(err);
        } else {
          s.clearError();
          s.ShowToast(L::WorkbenchUpstreamSet(branchLineText(branch), branchLineText(upstream)));
          s.repoWritten(kUpstreamChanged);
        }
        s.refresh();
      });
}

// Works on the checked-out branch, whose menu offers it when an upstream is set. The name is fixed
// now, so a later switch does not redirect the task.
void BranchesPart::unsetUpstream() {
  SessionPart& s = session();
  auto remotes = s.services().Remotes();
  if (!remotes || !s.gitRepo || !s.gitStatus) return;
  const std::string branch(base::TrimSpace(s.gitStatus->Branch));
  if (branch.empty()) return;
  const std::string repoID = s.gitRepo->ID;
  s.background(
      "git.branch.upstream", TaskKind::Normal,
      [remotes, repoID, branch](const base::Context& ctx) {
        return remotes->UnsetUpstream(ctx, repoID, branch);
      },
      [this, repoID, branch](const base::Err& err) {
        SessionPart& s = session();
        if (!repoStillShown(session(), repoID)) return;
        if (err) {
          s.reportError(err);
        } else {
          s.clearError();
          s.ShowToast(L::WorkbenchUpstreamUnset(branchLineText(branch)));
          s.repoWritten(kUpstreamChanged);
        }
        s.refresh();
      });
}

void BranchesPart::openRenameBranch(std::string_view raw) {
  const std::string name(base::TrimSpace(raw));
  if (name.empty()) return;
  branchRenameFrom = name;
  // Both names start equal, so canRenameBranch stays false until the text is really changed.
  branchRenameTo = name;
  branchRenameOpen = true;
  session().refresh();
}

void BranchesPart::cancelRenameBranch() {
  // A rename under way keeps the dialog, because its done step decides whether to close it or
  // leave it open with the error.
  if (branchRenameBusy) return;
  branchRenameOpen = false;
  branchRenameFrom.clear();
  branchRenameTo.clear();
  session().refresh();
}

bool BranchesPart::canRenameBranch() const {
  const std::string_view to = base::TrimSpace(branchRenameTo);
  // Blanks at the ends do not count: " main " against "main" is no rename. renameBranch trims and
  // compares in the same way, so the two agree.
  return !to.empty() && to != base::TrimSpace(branchRenameFrom);
}

// Tests the names itself and does not rely on canRenameBranch having been asked. The dialog is
// closed by the done step, after a success.
void BranchesPart::renameBranch() {
  SessionPart& s = session();
  auto branches = s.services().Branches();
  if (!branches || !s.gitRepo || branchRenameBusy) return;
  const std::string from(base::TrimSpace(branchRenameFrom));
  const std::string to(base::TrimSpace(branchRenameTo));
  if (from.empty() || to.empty() || from == to) return;
  model::BranchRequest req;
  req.RepoID = s.gitRepo->ID;
  req.Name = from;
  req.NewName = to;
  branchRenameBusy = true;
  s.refresh();
  s.background(
      "git.branch.rename", TaskKind::Normal,
      [branches, req](const base::Context& ctx) { return branches->Branch(ctx, req); },
      [this, to](const base::Err& err) {
        SessionPart& s = session();
        branchRenameBusy = false;
        // On a failure the dialog keeps both names, so another name can be tried.
        if (err) {
          s.reportError(err);
          s.refresh();
          return;
        }
        s.clearError();
        branchRenameOpen = false;
        branchRenameFrom.clear();
        branchRenameTo.clear();
        s.ShowToast(L::WorkbenchBranchRenamed(branchLineText(to)));
        s.repoWritten({.refs = true});
        s.refresh();
      });
}

// Prefers the branch of the status and falls back to the one kept with the repository. An empty
// answer means no known target, and branchRowMenu then leaves out its preview item.
std::string BranchesPart::mergePreviewTarget() const {
  const SessionPart& s = session();
  if (s.gitStatus) {
    const std::string_view b = base::TrimSpace(s.gitStatus->Branch);
    if (!b.empty()) return std::string(b);
  }
  if (s.gitRepo) return std::string(base::TrimSpace(s.gitRepo->Branch));
  return "";
}

// Opens the pane at once, busy and with both names filled in, so it can say what it compares
// before the answer lands. The preview itself changes no branch.
void BranchesPart::previewMerge(std::string_view raw) {
  SessionPart& s = session();
  auto merges = s.services().Merges();
  const std::string name(base::TrimSpace(raw));
  if (!merges || !s.gitRepo || name.empty()) return;
  mergePreviewOpen = true;
  mergePreviewBusy = true;
  mergePreview = {};
  mergePreview.Target = mergePreviewTarget();
  mergePreview.Source = name;
  s.clearError();
  s.refresh();
  const std::string repoID = s.gitRepo->ID;
  mergePreviewLoad.start(
      s, "git.merge.preview", TaskKind::Normal, repoID,
      [merges, repoID, name](const base::Context& ctx) {
        return merges->PreviewMerge(ctx, repoID, name);
      },
      [this](base::Result<model::MergePreview> got) {
        SessionPart& s = session();
        mergePreviewBusy = false;
        // The pane may have been closed meanwhile; neither a result nor an error should then
        // appear.
        if (!mergePreviewOpen) return;
        if (!got) {
          // Without a preview there is nothing to show, so the pane gives way to the error
          // message.
          mergePreviewOpen = false;
          s.reportError(got.error());
        } else {
          mergePreview = std::move(*got);
        }
        s.refresh();
      });
}

void BranchesPart::cancelMergePreview() {
  mergePreviewLoad.cancel();
  mergePreviewOpen = false;
  mergePreviewBusy = false;
  session().refresh();
}

void BranchesPart::closeMergePreview() {
  // Closing during the load also has to stop the load, so it goes through cancelMergePreview.
  if (mergePreviewBusy) {
    cancelMergePreview();
    return;
  }
  mergePreviewOpen = false;
  session().refresh();
}

void BranchesPart::mergeFromPreview() {
  // Copied first, because the preview is emptied before the merge starts and mergeBranch takes
  // only a view of the name.
  const std::string source = mergePreview.Source;
  mergePreviewOpen = false;
  mergePreview = {};
  mergeBranch(source);
  session().refresh();
}

namespace {

// The done step of the merges and the rebase: a stop on a conflict leaves
// the operation, the staging area and the files changed.
void finishMerge(SessionPart& s, const base::Err& err, std::string toast) {
  if (err) {
    s.reportError(err);
  } else {
    s.clearError();
    s.ShowToast(std::move(toast));
  }
  // Runs on both outcomes and gets the error as well, where a plain repoWritten would not tell how
  // the operation ended.
  s.repoWrittenAfter(err, {.refs = true, .index = true, .worktree = true, .operation = true});
  s.refresh();
}

}  // namespace

void BranchesPart::mergeBranch(std::string_view raw) {
  SessionPart& s = session();
  auto merges = s.services().Merges();
  const std::string name(base::TrimSpace(raw));
  if (!merges || !s.gitRepo || name.empty()) return;
  const std::string repoID = s.gitRepo->ID;
  s.background(
      "git.merge", TaskKind::Normal,
      [merges, repoID, name](const base::Context& ctx) { return merges->Merge(ctx, repoID, name); },
      [this, name](const base::Err& err) {
        finishMerge(session(), err, L::WorkbenchMerged(branchLineText(name)));
      });
}

// As mergeBranch, but with options. The row menu sets one flag at a time: noFF for the merge
// without fast-forward, squash for the other.
void BranchesPart::mergeBranchOptions(std::string_view raw, bool noFF, bool squash) {
  SessionPart& s = session();
  auto merges = s.services().Merges();
  const std::string name(base::TrimSpace(raw));
  if (!merges || !s.gitRepo || name.empty()) return;
  const std::string repoID = s.gitRepo->ID;
  model::MergeOptions opts;
  opts.NoFF = noFF;
  opts.Squash = squash;
  s.background(
      "git.merge", TaskKind::Normal,
      [merges, repoID, name, opts](const base::Context& ctx) {
        return merges->MergeInto(ctx, repoID, name, opts);
      },
      [this, name, squash](const base::Err& err) {
        const std::string b = branchLineText(name);
        // Squash has its own message; a merge without fast-forward shares the one of the plain
        // merge.
        finishMerge(session(), err, squash ? L::WorkbenchSquashMerged(b) : L::WorkbenchMerged(b));
      });
}

// Moves the checked-out branch onto the named one, so the toast names the new base and not the
// branch that moved.
void BranchesPart::rebaseOnto(std::string_view raw) {
  SessionPart& s = session();
  auto merges = s.services().Merges();
  const std::string name(base::TrimSpace(raw));
  if (!merges || !s.gitRepo || name.empty()) return;
  const std::string repoID = s.gitRepo->ID;
  s.background(
      "git.rebase", TaskKind::Normal,
      [merges, repoID, name](const base::Context& ctx) {
        return merges->Rebase(ctx, repoID, name);
      },
      [this, name](const base::Err& err) {
        finishMerge(session(), err, L::WorkbenchRebased(branchLineText(name)));
      });
}

void BranchesPart::loadBranchCommits() {
  SessionPart& s = session();
  auto history = s.services().History();
  auto branches = s.services().Branches();
  const model::Branch* b = selectedBranch();
  // With nothing to read, the load and the pane are emptied together, so commits of an earlier
  // branch do not stay under no selection.
  if (!history || !branches || !s.gitRepo || !b) {
    gitBranchCommitsLoad.cancel();
    gitBranchCommits.clear();
    gitBranchLoading = false;
    gitBranchDetailFor.reset();
    return;
  }
  gitBranchLoading = true;
  // Set before the read lands, so ensureBranchDetail does not start the same read again on each
  // redraw.
  gitBranchDetailFor = selectedBranchKey();
  const std::string repoID = s.gitRepo->ID;
  // Copied because b points into a list that may be replaced while the read runs.
  const std::string name = b->Name;
  gitBranchCommitsLoad.start(
      s, "git.branch-log", TaskKind::Quiet, repoID,
      [history, branches, repoID,
       name](const base::Context& ctx) -> base::Result<branchCommitsPage> {
        model::HistoryRequest req;
        req.RepoID = repoID;
        req.Branch = name;
        req.Limit = 3;
        auto page = history->History(ctx, req);
        if (!page) return std::unexpected(page.error());
        branchCommitsPage out;
        out.Commits = std::move(page->Commits);
        // Holds the pane to three commits even if the service returns more than the limit asked
        // for.
        if (out.Commits.size() > 3) out.Commits.resize(3);
        // The total is counted apart, as the page holds at most 3: a branch of 120 commits gives 3
        // rows and a total of 120. If the count fails, the whole read fails, so rows and total
        // change together.
        auto total = branches->BranchCount(ctx, repoID, name);
        if (!total) return std::unexpected(total.error());
        out.Total = *total;
        return out;
      },
      [this](base::Result<branchCommitsPage> got) {
        SessionPart& s = session();
        gitBranchLoading = false;
        if (!got) {
          // The earlier commits and total stay in place after a failure.
          s.reportError(got.error());
        } else {
          gitBranchCommits = std::move(got->Commits);
          s.gitBranchTotal = got->Total;
        }
        s.refresh();
      });
}

std::optional<branchDetailKey> BranchesPart::selectedBranchKey() const {
  const model::Branch* b = selectedBranch();
  if (!b || !session().gitRepo) return std::nullopt;
  // The tip's hash is part of the key, so a new commit on the same branch makes a new key and the
  // detail is read again. Remote keeps apart two branches of one name.
  return branchDetailKey{session().gitRepo->ID, b->Name, b->Remote, b->Hash};
}

// Reads the detail when the key kept from the last read differs from the selection's. The missing
// key is tested apart because two empty keys compare equal; with no branch selected,
// loadBranchCommits then just clears the pane.
void BranchesPart::ensureBranchDetail() {
  // A failed read keeps its key too: the pane shows what it had and asks
  // again once the tip moves, not on every redraw.
  if (!gitBranchDetailFor || gitBranchDetailFor != selectedBranchKey()) loadBranchCommits();
}

}  // namespace larkspire::views
