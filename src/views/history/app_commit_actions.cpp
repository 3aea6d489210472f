// What the history does to commits: squash several into one, cherry-pick or
// revert one or several, revert a merge against one of its parents, undo the
// last commit keeping its changes staged, and check out a commit as a
// detached HEAD. The selection is taken in the order of the loaded list:
// cherry-picks apply oldest first, reverts undo newest first, a squash is
// sent oldest first.

#include <algorithm>
#include <cctype>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

bool commitActionSameHash(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

bool commitActionShown(const App& app, const std::string& repoID) {
  return app.gitRepo && app.gitRepo->ID == repoID;
}

bool commitActionRepoOpen(const App& app) {
  return app.gitRepo && !app.gitRepo->Root.empty();
}

// What rewriting commits may write: the branch, the staging area and the
// files, and an operation stopped on a conflict.
constexpr model::RepoChange kCommitsRewritten{
    .refs = true, .index = true, .worktree = true, .operation = true};

}  // namespace

std::vector<model::CommitInfo> HistoryPart::selectedCommitInfos() {
  std::vector<model::CommitInfo> infos;
  for (const std::string& hash : selectedCommitHashes()) {
    infos.push_back(gitHistory[historyRowOf(hash)]);
  }
  return infos;
}

bool HistoryPart::canUndoHead(std::string_view hashArg) const {
  const std::string_view hash = base::TrimSpace(hashArg);
  if (hash.empty() || !commitActionRepoOpen(app()) || app().gitRepo->Bare) return false;
  if (!app().gitStatus || !app().gitStatus->Operation.Kind.empty()) return false;
  return commitActionSameHash(base::TrimSpace(app().gitStatus->Head), hash);
}

std::string HistoryPart::headCommitSubject(std::string_view hashArg) const {
  const std::string_view hash = base::TrimSpace(hashArg);
  if (hash.empty()) return {};
  const model::Commit& last = app().gitLastCommit;
  const std::string_view lastSubject = base::TrimSpace(last.Subject);
  if (commitActionSameHash(last.Hash, hash) && !lastSubject.empty()) {
    return std::string(lastSubject);
  }
  for (const model::CommitInfo& c : gitHistory) {
    if (commitActionSameHash(c.Hash, hash)) return c.Subject;
  }
  return {};
}

void HistoryPart::revertMenu(std::vector<MenuItem>& menu, const std::string& hash,
                             const std::vector<std::string>& parents) const {
  if (parents.size() < 2) {
    menu.push_back(
        actionItem(L::WorkbenchRevertCommit(), true, [hash](App& a) { a.revertCommit(hash); }));
    return;
  }
  for (size_t i = 0; i < parents.size(); ++i) {
    const int64_t parent = static_cast<int64_t>(i) + 1;
    const std::string shortParent(base::TrimSpace(parents[i]).substr(0, 12));
    menu.push_back(actionItem(L::WorkbenchRevertMergeParent(std::to_string(parent), shortParent),
                              true, [hash, parent](App& a) { a.revertMergeCommit(hash, parent); }));
  }
}

// ---- squash --------------------------------------------------------------------

void HistoryPart::requestSquashCommits(std::vector<std::string> hashes) {
  if (hashes.size() < 2) return;
  std::ranges::reverse(hashes);  // oldest first
  app().confirmDiscardPaths = std::move(hashes);
  app().requestConfirm("squash-commits");
}

void HistoryPart::squashCommits(std::vector<std::string> hashes) {
  auto rewrites = app().services.Rewrites();
  if (hashes.size() < 2 || !rewrites || !app().gitRepo) return;
  const std::string repoID = app().gitRepo->ID;
  const size_t count = hashes.size();
  app().background(
      "git.commit.squash", TaskKind::Normal,
      [rewrites, repoID, hashes = std::move(hashes)](const base::Context& ctx) -> base::Err {
        auto got = rewrites->SquashCommits(ctx, repoID, hashes);
        return got ? nullptr : got.error();
      },
      [this, repoID, count](const base::Err& err) {
        if (!commitActionShown(app(), repoID)) return;
        if (err) {
          app().reportError(err);
        } else {
          app().clearError();
          app().toastMsg = L::WorkbenchSquashCommitsDone(std::to_string(count));
          gitCommitSelection.clear();
        }
        app().repoWrittenAfter(err, kCommitsRewritten);
        app().refresh();
      });
}

// ---- cherry-pick and revert ---------------------------------------------------------

void HistoryPart::runCommitPicks(std::string task, std::vector<std::string> hashes, bool revert,
                                 bool many) {
  auto merges = app().services.Merges();
  if (!merges || !commitActionRepoOpen(app())) return;
  const std::string repoID = app().gitRepo->ID;
  app().background(
      task, TaskKind::Normal,
      [merges, repoID, hashes = std::move(hashes), revert, many](const base::Context& ctx) {
        if (many) {
          return revert ? merges->RevertMany(ctx, repoID, hashes)
                        : merges->CherryPickMany(ctx, repoID, hashes);
        }
        return revert ? merges->Revert(ctx, repoID, hashes.front())
                      : merges->CherryPick(ctx, repoID, hashes.front());
      },
      [this, repoID, revert, many](const base::Err& err) {
        // Several commits at once belong to the list they were chosen in.
        if (many && !commitActionShown(app(), repoID)) return;
        if (err) {
          app().reportError(err);
        } else {
          app().clearError();
          if (many) gitCommitSelection.clear();
          app().toastMsg = revert ? L::WorkbenchRevertDone() : L::WorkbenchCherryPickDone();
        }
        // Picks made before a stop are on the branch too.
        app().repoWritten(kCommitsRewritten);
        app().refresh();
      });
}

void HistoryPart::cherryPickSelected() {
  std::vector<std::string> hashes = selectedCommitHashes();
  if (hashes.size() < 2) return;
  std::ranges::reverse(hashes);  // oldest first
  runCommitPicks("git.cherry-pick", std::move(hashes), false, true);
}

void HistoryPart::revertSelected() {
  std::vector<std::string> hashes = selectedCommitHashes();  // newest first
  if (hashes.size() < 2) return;
  runCommitPicks("git.revert", std::move(hashes), true, true);
}

void HistoryPart::cherryPickCommit(const std::string& hashArg) {
  const std::string hash(base::TrimSpace(hashArg));
  if (hash.empty()) return;
  runCommitPicks("git.cherry-pick", {hash}, false, false);
}

void HistoryPart::revertCommit(const std::string& hashArg) {
  const std::string hash(base::TrimSpace(hashArg));
  if (hash.empty()) return;
  runCommitPicks("git.revert", {hash}, true, false);
}

void HistoryPart::revertMergeCommit(const std::string& hashArg, int64_t parent) {
  const std::string hash(base::TrimSpace(hashArg));
  auto merges = app().services.Merges();
  if (hash.empty() || !merges || !commitActionRepoOpen(app())) return;
  const std::string repoID = app().gitRepo->ID;
  app().background(
      "git.revert", TaskKind::Normal,
      [merges, repoID, hash, parent](const base::Context& ctx) {
        return merges->RevertMerge(ctx, repoID, hash, parent);
      },
      [this, repoID](const base::Err& err) {
        if (!commitActionShown(app(), repoID)) return;
        if (err) {
          app().reportError(err);
        } else {
          app().clearError();
          app().toastMsg = L::WorkbenchRevertDone();
        }
        app().repoWritten(kCommitsRewritten);
        app().refresh();
      });
}

// ---- undo the last commit ---------------------------------------------------------

void HistoryPart::requestUndoCommit(const std::string& hashArg, const std::string& shortHash,
                                    const std::string& subject) {
  std::string hash(base::TrimSpace(hashArg));
  if (hash.empty() && app().gitStatus) hash = base::TrimSpace(app().gitStatus->Head);
  if (!canUndoHead(hash)) return;
  app().confirmResetHash = shortHash.empty() ? hash.substr(0, 7) : shortHash;
  app().confirmCommitSubject = subject.empty() ? headCommitSubject(hash) : subject;
  app().requestConfirm("undo-commit");
}

void HistoryPart::requestUndoCommitHead() {
  requestUndoCommit(app().gitStatus ? app().gitStatus->Head : std::string(), {}, {});
}

void HistoryPart::undoLastCommit() {
  auto history = app().services.History();
  if (!commitActionRepoOpen(app()) || app().gitRepo->Bare || !history) return;
  const std::string repoID = app().gitRepo->ID;
  std::string subject(base::TrimSpace(app().gitLastCommit.Subject));
  if (subject.empty() && app().gitStatus) subject = headCommitSubject(app().gitStatus->Head);
  app().background(
      "git.undo-commit", TaskKind::Normal,
      [history, repoID](const base::Context& ctx) { return history->UndoCommit(ctx, repoID); },
      [this, repoID, subject](const base::Err& err) {
        if (err) {
          app().reportError(apperr::Is(err, apperr::codes::GitUndo)
                                ? err
                                : apperr::Wrap(apperr::codes::GitUndo, "git.undo-commit", err));
          app().refresh();
          return;
        }
        app().clearError();
        // The commit bar and its last commit are the shown repository's: an
        // undo that lands after a switch leaves them to that one.
        if (commitActionShown(app(), repoID)) {
          if (app().gitLastCommitRepo.empty() || app().gitLastCommitRepo == repoID) {
            app().gitLastCommit = {};
            app().gitLastCommitAt = {};
          }
          if (base::TrimSpace(app().gitCommitMessage).empty()) app().gitCommitMessage = subject;
        }
        app().toastMsg = L::WorkbenchCommitUndone();
        app().repoWritten({.refs = true, .index = true});
        app().refresh();
      });
}

// ---- detached checkout -----------------------------------------------------------

void HistoryPart::requestCheckoutDetach(const std::string& rev) {
  const std::string trimmed(base::TrimSpace(rev));
  if (trimmed.empty()) return;
  app().confirmResetHash = trimmed.substr(0, 12);
  app().requestConfirm("checkout-detach");
}

void HistoryPart::checkoutDetached(const std::string& revArg) {
  const std::string rev(base::TrimSpace(revArg));
  auto history = app().services.History();
  if (rev.empty() || !history || !commitActionRepoOpen(app())) return;
  const std::string repoID = app().gitRepo->ID;
  app().background(
      "git.checkout.detach", TaskKind::Normal,
      [history, repoID, rev](const base::Context& ctx) {
        return history->CheckoutDetached(ctx, repoID, rev);
      },
      [this, rev](const base::Err& err) {
        if (err) {
          app().reportError(err);
          app().branchDirtyBlock = apperr::Is(err, apperr::codes::GitDirty);
          app().refresh();
          return;
        }
        app().clearError();
        app().toastMsg = L::WorkbenchCheckoutDetachDone(rev);
        app().repoWritten({.refs = true, .index = true, .worktree = true});
        app().refresh();
      });
}

}  // namespace larkspire::views
