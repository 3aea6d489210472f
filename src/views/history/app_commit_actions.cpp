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
#include "views/history/confirms.h"
#include "views/history/history_part.h"
#include "views/session/session_events.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Lengths are compared first because the three-iterator std::equal reads as many characters from b
// as a holds. "ABC1" matches "abc1", but a shortened hash never matches its full form. Two empty
// strings would match, so callers rule out an empty hash beforehand.
bool commitActionSameHash(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           // The characters arrive as unsigned char because std::tolower is undefined for negative
           // values other than EOF.
           return std::tolower(x) == std::tolower(y);
         });
}

// Completion callbacks pass the ID they captured when the task started, so a result can be told
// apart from the repository open by then. With no repository open the answer is false.
bool commitActionShown(const SessionPart& s, const std::string& repoID) {
  return s.gitRepo && s.gitRepo->ID == repoID;
}

// Callers dereference gitRepo right after this test, so it has to cover the null case as well as
// an empty root.
bool commitActionRepoOpen(const SessionPart& s) {
  return s.gitRepo && !s.gitRepo->Root.empty();
}

// What rewriting commits may write: the branch, the staging area and the
// files, and an operation stopped on a conflict.
constexpr model::RepoChange kCommitsRewritten{
    .refs = true, .index = true, .worktree = true, .operation = true};

}  // namespace

// Infos come out in the order of selectedCommitHashes. Each row number indexes gitHistory
// unchecked, so every selected hash has to be in the loaded list.
std::vector<model::CommitInfo> HistoryPart::selectedCommitInfos() {
  std::vector<model::CommitInfo> infos;
  for (const std::string& hash : selectedCommitHashes()) {
    infos.push_back(gitHistory[historyRowOf(hash)].info());
  }
  return infos;
}

// Says yes only for HEAD of an open, non-bare repository with no operation in progress. A status
// that is not loaded counts as no, since HEAD is then unknown.
bool HistoryPart::canUndoHead(std::string_view hashArg) const {
  const std::string_view hash = base::TrimSpace(hashArg);
  if (hash.empty() || !commitActionRepoOpen(session()) || session().gitRepo->Bare) return false;
  if (!session().gitStatus || !session().gitStatus->Operation.Kind.empty()) return false;
  return commitActionSameHash(base::TrimSpace(session().gitStatus->Head), hash);
}

// Looks for the subject in two places, first the session's last commit and then the loaded history
// rows. An empty result means neither knows it, and callers have to cope with that.
std::string HistoryPart::headCommitSubject(std::string_view hashArg) const {
  const std::string_view hash = base::TrimSpace(hashArg);
  if (hash.empty()) return {};
  const model::Commit& last = session().lastCommit();
  const std::string_view lastSubject = base::TrimSpace(last.Subject);
  // A last commit with a blank subject does not end the search, because the history list may still
  // have the text.
  if (commitActionSameHash(last.Hash, hash) && !lastSubject.empty()) {
    return std::string(lastSubject);
  }
  // Listed hashes are lower-case hex.
  std::string lower(hash);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // The spelling given is tried first and the lower-case one only after a miss; a negative row
  // means not found.
  int row = gitHistory.find(hash);
  if (row < 0) row = gitHistory.find(lower);
  return row < 0 ? std::string() : std::string(gitHistory[row].subject());
}

// Appends to the caller's menu. A commit with at most one parent gets a single entry, while a
// merge gets one per parent, because reverting a merge needs to know which parent's side to keep.
void HistoryPart::revertMenu(std::vector<MenuItem>& menu, const std::string& hash,
                             const std::vector<std::string>& parents) {
  if (parents.size() < 2) {
    menu.push_back(
        actionItem(L::WorkbenchRevertCommit(), true, [this, hash]() { revertCommit(hash); }));
    return;
  }
  for (size_t i = 0; i < parents.size(); ++i) {
    // Git counts the parents of a merge from 1, so index 0 becomes parent 1. The same number goes
    // into the label and into revertMergeCommit.
    const int64_t parent = static_cast<int64_t>(i) + 1;
    const std::string shortParent(base::TrimSpace(parents[i]).substr(0, 12));
    menu.push_back(actionItem(L::WorkbenchRevertMergeParent(std::to_string(parent), shortParent),
                              true, [this, hash, parent]() { revertMergeCommit(hash, parent); }));
  }
}

// ---- squash
// --------------------------------------------------------------------

void HistoryPart::requestSquashCommits(std::vector<std::string> hashes) {
  // One commit leaves nothing to combine. The list arrives newest first, so {c3, c2, c1} is
  // confirmed as {c1, c2, c3}.
  if (hashes.size() < 2) return;
  std::ranges::reverse(hashes);  // oldest first
  session().requestConfirm(history::ConfirmSquashCommits{std::move(hashes)});
}

// Sends the hashes in the order received, so they must already be oldest first, as
// requestSquashCommits arranges. The checks are made here too, because the repository may have
// changed while the confirmation was open.
void HistoryPart::squashCommits(std::vector<std::string> hashes) {
  auto rewrites = session().services().Rewrites();
  if (hashes.size() < 2 || !rewrites || !session().gitRepo) return;
  const std::string repoID = session().gitRepo->ID;
  // Taken before the task's capture moves the vector away; the toast needs the number later.
  const size_t count = hashes.size();
  session().background(
      "git.commit.squash", TaskKind::Normal,
      [rewrites, repoID, hashes = std::move(hashes)](const base::Context& ctx) -> base::Err {
        // Only success or failure is passed on; the value of a successful squash is dropped.
        auto got = rewrites->SquashCommits(ctx, repoID, hashes);
        return got ? nullptr : got.error();
      },
      [this, repoID, count](const base::Err& err) {
        // After a switch to another repository the outcome is dropped whole, with no toast, no
        // error and no change to the selection.
        if (!commitActionShown(session(), repoID)) return;
        if (err) {
          session().reportError(err);
        } else {
          session().clearError();
          session().ShowToast(L::WorkbenchSquashCommitsDone(std::to_string(count)));
          // The selected commits have been replaced by one new commit, so their hashes no longer
          // describe the branch. A failure keeps the selection for another try.
          gitCommitSelection.clear();
        }
        session().repoWrittenAfter(err, kCommitsRewritten);
        session().refresh();
      });
}

// ---- cherry-pick and revert
// ---------------------------------------------------------

void HistoryPart::runCommitPicks(std::string task, std::vector<std::string> hashes, bool revert,
                                 bool many) {
  // Common path of the single and the multiple picks and reverts. With many set, the whole list is
  // sent in the caller's order; otherwise only the first hash is used, so the list must not be
  // empty.
  auto merges = session().services().Merges();
  if (!merges || !commitActionRepoOpen(session())) return;
  const std::string repoID = session().gitRepo->ID;
  session().background(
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
        if (many && !commitActionShown(session(), repoID)) return;
        // A single pick or revert reaches this point even after a repository switch, so its
        // outcome is still reported.
        if (err) {
          session().reportError(err);
        } else {
          session().clearError();
          if (many) gitCommitSelection.clear();
          session().ShowToast(revert ? L::WorkbenchRevertDone() : L::WorkbenchCherryPickDone());
        }
        // Picks made before a stop are on the branch too.
        session().repoWritten(kCommitsRewritten);
        session().refresh();
      });
}

// Each pick is applied on top of the one before, so the newest-first selection is reversed: a
// later commit may build on an earlier one.
void HistoryPart::cherryPickSelected() {
  std::vector<std::string> hashes = selectedCommitHashes();
  if (hashes.size() < 2) return;
  std::ranges::reverse(hashes);  // oldest first
  runCommitPicks("git.cherry-pick", std::move(hashes), false, true);
}

// The order stays newest first, so that a later change is taken back before the older one it may
// rest on.
void HistoryPart::revertSelected() {
  std::vector<std::string> hashes = selectedCommitHashes();  // newest first
  if (hashes.size() < 2) return;
  runCommitPicks("git.revert", std::move(hashes), true, true);
}

// Goes through runCommitPicks with many off, which leaves the list's selection alone even on
// success.
void HistoryPart::cherryPickCommit(const std::string& hashArg) {
  const std::string hash(base::TrimSpace(hashArg));
  if (hash.empty()) return;
  runCommitPicks("git.cherry-pick", {hash}, false, false);
}

// Names no parent, so it suits ordinary commits; revertMenu sends merges to revertMergeCommit
// instead.
void HistoryPart::revertCommit(const std::string& hashArg) {
  const std::string hash(base::TrimSpace(hashArg));
  if (hash.empty()) return;
  runCommitPicks("git.revert", {hash}, true, false);
}

// The parent number counts from 1, as revertMenu hands it out, and is passed on without a range
// check here.
void HistoryPart::revertMergeCommit(const std::string& hashArg, int64_t parent) {
  const std::string hash(base::TrimSpace(hashArg));
  auto merges = session().services().Merges();
  if (hash.empty() || !merges || !commitActionRepoOpen(session())) return;
  const std::string repoID = session().gitRepo->ID;
  session().background(
      "git.revert", TaskKind::Normal,
      [merges, repoID, hash, parent](const base::Context& ctx) {
        return merges->RevertMerge(ctx, repoID, hash, parent);
      },
      [this, repoID](const base::Err& err) {
        if (!commitActionShown(session(), repoID)) return;
        if (err) {
          session().reportError(err);
        } else {
          session().clearError();
          session().ShowToast(L::WorkbenchRevertDone());
        }
        // Runs after an error too, because a revert stopped by a conflict has already changed
        // files and left an operation open.
        session().repoWritten(kCommitsRewritten);
        session().refresh();
      });
}

// ---- undo the last commit
// ---------------------------------------------------------

void HistoryPart::requestUndoCommit(const std::string& hashArg, const std::string& shortHash,
                                    const std::string& subject) {
  // A blank hash stands for the HEAD of the loaded status. If there is no status the hash stays
  // blank and canUndoHead turns the request down.
  std::string hash(base::TrimSpace(hashArg));
  if (hash.empty() && session().gitStatus) hash = base::TrimSpace(session().gitStatus->Head);
  if (!canUndoHead(hash)) return;
  // The caller's short hash and subject win when given. Otherwise the dialog shows the first 7
  // characters of the hash and whatever headCommitSubject finds, possibly nothing.
  session().requestConfirm(
      history::ConfirmUndoCommit{.commit = shortHash.empty() ? hash.substr(0, 7) : shortHash,
                                 .subject = subject.empty() ? headCommitSubject(hash) : subject});
}

void HistoryPart::requestUndoCommitHead() {
  requestUndoCommit(session().gitStatus ? session().gitStatus->Head : std::string(), {}, {});
}

// Only the repository ID goes to the service, so the commit is not named here. That it is HEAD was
// checked by canUndoHead when the undo was requested.
void HistoryPart::undoLastCommit() {
  auto history = session().services().History();
  if (!commitActionRepoOpen(session()) || session().gitRepo->Bare || !history) return;
  const std::string repoID = session().gitRepo->ID;
  // The subject of the commit undone, HEAD's: the last commit made here may
  // be an older one, and an unknown subject leaves the message box alone.
  const std::string subject =
      session().gitStatus ? headCommitSubject(session().gitStatus->Head) : std::string();
  session().background(
      "git.undo-commit", TaskKind::Normal,
      [history, repoID](const base::Context& ctx) { return history->UndoCommit(ctx, repoID); },
      [this, repoID, subject](const base::Err& err) {
        if (err) {
          // An error that already carries the GitUndo code is reported unchanged, so it is not
          // wrapped in the same code twice.
          session().reportError(apperr::Is(err, apperr::codes::GitUndo)
                                    ? err
                                    : apperr::Wrap(apperr::codes::GitUndo, "git.undo-commit", err));
          session().refresh();
          return;
        }
        session().clearError();
        // The commit bar and its last commit are the shown repository's: an
        // undo that lands after a switch leaves them to that one.
        if (commitActionShown(session(), repoID)) {
          session().forgetLastCommit(repoID);
          session().events.publish(
              session::CommitMessageOffered{.message = subject, .onlyIfBlank = true});
        }
        session().ShowToast(L::WorkbenchCommitUndone());
        // The worktree is left out because the undone changes stay staged and the files keep their
        // content.
        session().repoWritten({.refs = true, .index = true});
        session().refresh();
      });
}

// ---- detached checkout
// -----------------------------------------------------------

void HistoryPart::requestCheckoutDetach(const std::string& rev) {
  // The confirmation carries at most 12 characters: a 40-digit hash is cut, a shorter one goes
  // through whole.
  const std::string trimmed(base::TrimSpace(rev));
  if (trimmed.empty()) return;
  session().requestConfirm(history::ConfirmCheckoutDetach{trimmed.substr(0, 12)});
}

void HistoryPart::checkoutDetached(const std::string& revArg) {
  const std::string rev(base::TrimSpace(revArg));
  auto history = session().services().History();
  if (rev.empty() || !history || !commitActionRepoOpen(session())) return;
  const std::string repoID = session().gitRepo->ID;
  session().background(
      "git.checkout.detach", TaskKind::Normal,
      [history, repoID, rev](const base::Context& ctx) {
        return history->CheckoutDetached(ctx, repoID, rev);
      },
      [this, rev](const base::Err& err) {
        if (err) {
          // Only a GitDirty failure sets BranchDirtyBlock; any other error is reported with the
          // flag off.
          session().reportError(err,
                                {.BranchDirtyBlock = apperr::Is(err, apperr::codes::GitDirty)});
          session().refresh();
          return;
        }
        session().clearError();
        session().ShowToast(L::WorkbenchCheckoutDetachDone(rev));
        // Unlike the undo, a checkout replaces files, so the worktree is named here as well.
        session().repoWritten({.refs = true, .index = true, .worktree = true});
        session().refresh();
      });
}

}  // namespace larkspire::views
