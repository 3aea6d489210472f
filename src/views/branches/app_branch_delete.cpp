// Deleting branches: one or several local branches, one or several branches
// on their remotes, and a local branch with its upstream. Each asks for
// confirmation first; a branch another worktree has checked out is refused
// before it and skipped in batches. Local deletes are never forced.

#include <memory>
#include <set>
#include <string>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/branches/branches_part.h"
#include "views/branches/confirms.h"
#include "views/session/session_part.h"

namespace larkspire::views {

namespace L = locales;

// Walks the listed branches rather than the selection, so the names come out in list order and a
// selected name that is no longer listed drops out. The selection holds bare names; the Remote
// flag is what keeps a remote branch out of a local delete. The checked-out branch is left out
// too.
std::vector<std::string> BranchesPart::selectedLocalBranchesForDelete() const {
  std::vector<std::string> out;
  if (gitBranchSelection.empty()) return out;
  for (const model::Branch& b : session().gitBranches) {
    if (!b.Remote && !b.Current && gitBranchSelection.contains(b.Name)) out.push_back(b.Name);
  }
  return out;
}

// The names come back whole, such as "origin/topic"; deleteRemoteBranches splits them into remote
// and branch later.
std::vector<std::string> BranchesPart::selectedRemoteBranchesForDelete() const {
  std::vector<std::string> out;
  if (gitBranchSelection.empty()) return out;
  for (const model::Branch& b : session().gitBranches) {
    if (b.Remote && gitBranchSelection.contains(b.Name)) out.push_back(b.Name);
  }
  return out;
}

// True tells the caller to stop: the error is already on screen and the view refreshed. False
// leaves the session untouched. deleteBranch asks again after requestDeleteBranch did, because a
// worktree can take the branch while the question is open.
bool BranchesPart::refuseHeldBranch(std::string_view name) {
  SessionPart& s = session();
  const std::string holder = worktreeHoldingBranch(name);
  if (holder.empty()) return false;
  s.ShowError(L::WorkbenchDeleteBranchBusy(holder), "");
  s.refresh();
  return true;
}

// Sends the selected row to the delete that fits its kind. No selection, or the checked-out
// branch, ends without a message.
void BranchesPart::requestDeleteShownBranch() {
  const model::Branch* b = selectedBranch();
  if (!b || b->Current) return;
  if (b->Remote) {
    // A remote-tracking name is deleted on its remote; a local delete of
    // that name would find no such branch.
    if (auto split = session().splitUpstream(b->Name))
      requestDeleteRemoteBranch(split->Remote, split->Branch);
    // Returns even when the name did not split, so a remote-tracking name cannot fall through to
    // the local delete below.
    return;
  }
  requestDeleteBranch(b->Name);
}

// Asks and deletes nothing; deleteBranch does the work. The trimmed copy goes into the question
// because the view passed in may not outlive this call.
void BranchesPart::requestDeleteBranch(std::string_view raw) {
  SessionPart& s = session();
  const std::string name(base::TrimSpace(raw));
  if (name.empty() || refuseHeldBranch(name)) return;
  s.requestConfirm(branches::ConfirmDeleteBranch{name});
}

// Has no worktree test, since a worktree holds a local branch and not the one on the remote.
void BranchesPart::requestDeleteRemoteBranch(std::string_view remote, std::string_view branch) {
  SessionPart& s = session();
  const std::string r(base::TrimSpace(remote)), b(base::TrimSpace(branch));
  if (r.empty() || b.empty()) return;
  s.requestConfirm(branches::ConfirmDeleteRemoteBranch{.remote = r, .branch = b});
}

void BranchesPart::requestDeleteRemoteBranches(const std::vector<std::string>& names) {
  SessionPart& s = session();
  // One name is not a batch: a single branch goes through requestDeleteRemoteBranch, which carries
  // remote and branch apart.
  if (names.size() < 2) return;
  s.requestConfirm(branches::ConfirmDeleteRemoteBranches{names});
}

// Held branches are not refused here. deleteBranches sorts them out when it runs, so one held name
// does not block the others.
void BranchesPart::requestDeleteBranches(const std::vector<std::string>& names) {
  SessionPart& s = session();
  if (names.size() < 2) return;
  s.requestConfirm(branches::ConfirmDeleteBranches{names});
}

void BranchesPart::requestDeleteBranchAndRemote(std::string_view name, std::string_view remote,
                                                std::string_view remoteBranch) {
  SessionPart& s = session();
  const std::string n(base::TrimSpace(name)), r(base::TrimSpace(remote)),
      rb(base::TrimSpace(remoteBranch));
  if (!s.gitRepo || n.empty() || r.empty() || rb.empty()) return;
  // Looks at the local name alone, and after the empty tests, so a request that lacks a part ends
  // without an error message.
  if (refuseHeldBranch(n)) return;
  s.requestConfirm(
      branches::ConfirmDeleteBranchAndRemote{.branch = n, .remote = r, .remoteBranch = rb});
}

void BranchesPart::deleteBranch(std::string_view raw) {
  SessionPart& s = session();
  auto branches = s.services().Branches();
  const std::string name(base::TrimSpace(raw));
  // Repeats the tests of requestDeleteBranch, as the repository or its worktrees may have changed
  // since the question was asked.
  if (!branches || !s.gitRepo || name.empty() || refuseHeldBranch(name)) return;
  model::BranchRequest req;
  req.RepoID = s.gitRepo->ID;
  req.Name = name;
  // The Branch call does several jobs, picked by the fields set: Delete removes, NewName renames,
  // Start creates, and a name alone switches.
  req.Delete = true;
  s.background(
      "git.branch.delete", TaskKind::Normal,
      [branches, req](const base::Context& ctx) { return branches->Branch(ctx, req); },
      [this](const base::Err& err) {
        SessionPart& s = session();
        if (err) {
          s.reportError(err);
        } else {
          s.repoWritten({.refs = true});
        }
        s.refresh();
      });
}

// Sorts the names first, deletes in one background task, then reports once for the whole batch.
// The task works on its own copies, so a later change of the session does not alter which branches
// it deletes.
void BranchesPart::deleteBranches(const std::vector<std::string>& names) {
  SessionPart& s = session();
  auto branches = s.services().Branches();
  if (!branches || !s.gitRepo || names.empty()) return;
  std::vector<std::string> kept;
  int skipped = 0;
  // With names a, b and c, and b open in another worktree, kept becomes a and c and skipped
  // becomes 1.
  for (const std::string& n : names) {
    if (worktreeHoldingBranch(n).empty()) {
      kept.push_back(n);
    } else {
      ++skipped;
    }
  }
  const std::string repoID = s.gitRepo->ID;
  struct Got {
    int deleted = 0;
    base::Err first;
  };
  // The task and its done step share this one object: both lambdas copy the pointer, not the
  // counts. It carries what a single returned error could not, the number deleted beside the first
  // failure.
  auto slot = std::make_shared<Got>();
  s.background(
      "git.branch.delete-many", TaskKind::Normal,
      [branches, repoID, kept, slot](const base::Context& ctx) -> base::Err {
        for (const std::string& n : kept) {
          model::BranchRequest req;
          req.RepoID = repoID;
          req.Name = n;
          req.Delete = true;
          if (base::Err err = branches->Branch(ctx, req)) {
            // A failure does not end the loop. Of three names where the second fails, deleted ends
            // at 2 and first holds the second one's error.
            if (!slot->first) slot->first = err;
          } else {
            ++slot->deleted;
          }
        }
        // Failures of single branches travel in the slot, so the task itself ends without an
        // error.
        return {};
      },
      [this, repoID, skipped, slot](const base::Err& err) {
        SessionPart& s = session();
        // After a switch to another repository the result is not about what is shown, so
        // selection, messages and list stay as they are.
        if (!s.gitRepo || s.gitRepo->ID != repoID) return;
        gitBranchSelection.clear();
        // The skipped count is shown when nothing was deleted. If both names of a batch are held,
        // the task loops over nothing and the toast reports 2 skipped.
        if (slot->deleted > 0) {
          s.ShowToast(L::WorkbenchDeleteBranchesDone(std::to_string(slot->deleted)));
        } else if (skipped > 0) {
          s.ShowToast(L::WorkbenchDeleteBranchesSkipped(std::to_string(skipped)));
        }
        // The first branch failure comes before an error of the task as a whole. It can stand
        // beside the toast above when part of the batch succeeded.
        if (base::Err failed = slot->first ? slot->first : err) {
          s.reportError(failed);
        } else if (slot->deleted > 0) {
          // An older error is cleared after a real delete; a batch that was skipped whole leaves
          // it standing.
          s.clearError();
        }
        // Told after a failure too, since other branches of the batch may be gone by then.
        s.repoWritten({.refs = true});
        s.refresh();
      });
}

// Goes through the Sync service and not Branches, as the delete happens on the remote.
void BranchesPart::deleteRemoteBranch(std::string_view remote, std::string_view branch) {
  SessionPart& s = session();
  auto sync = s.services().Sync();
  const std::string r(base::TrimSpace(remote)), b(base::TrimSpace(branch));
  if (!sync || !s.gitRepo || r.empty() || b.empty()) return;
  const std::string repoID = s.gitRepo->ID;
  s.background(
      "git.push.delete-branch", TaskKind::Normal,
      [sync, repoID, r, b](const base::Context& ctx) {
        return sync->DeleteRemoteBranch(ctx, repoID, r, b);
      },
      [this, r, b](const base::Err& err) {
        SessionPart& s = session();
        if (err) {
          s.reportError(err);
        } else {
          s.clearError();
          // Joins the halves again for the message: "origin" and "topic" read "origin/topic".
          s.ShowToast(L::WorkbenchDeleteRemoteBranchDone(branchLineText(r + "/" + b)));
          s.repoWritten({.refs = true});
        }
        s.refresh();
      });
}

void BranchesPart::deleteRemoteBranches(const std::vector<std::string>& names) {
  SessionPart& s = session();
  auto sync = s.services().Sync();
  if (!sync || !s.gitRepo) return;
  std::vector<upstreamSplit> targets;
  for (const std::string& n : names) {
    // A name that does not split into remote and branch is dropped here; if none is left, no task
    // starts.
    if (auto split = s.splitUpstream(n)) targets.push_back(*split);
  }
  if (targets.empty()) return;
  const std::string repoID = s.gitRepo->ID;
  struct Got {
    int deleted = 0;
    base::Err first;
  };
  auto slot = std::make_shared<Got>();
  s.background(
      "git.push.delete-branches", TaskKind::Normal,
      [sync, repoID, targets, slot](const base::Context& ctx) -> base::Err {
        // Each branch is its own call to the remote, so one refusal does not hold back the rest.
        for (const upstreamSplit& t : targets) {
          if (base::Err err = sync->DeleteRemoteBranch(ctx, repoID, t.Remote, t.Branch)) {
            if (!slot->first) slot->first = err;
          } else {
            ++slot->deleted;
          }
        }
        return {};
      },
      [this, repoID, slot](const base::Err& err) {
        SessionPart& s = session();
        if (!s.gitRepo || s.gitRepo->ID != repoID) return;
        gitBranchSelection.clear();
        if (slot->deleted > 0) {
          s.ShowToast(L::WorkbenchDeleteRemoteBranchesDone(std::to_string(slot->deleted)));
        }
        if (base::Err failed = slot->first ? slot->first : err) {
          s.reportError(failed);
        } else if (slot->deleted > 0) {
          s.clearError();
        }
        s.repoWritten({.refs = true});
        s.refresh();
      });
}

void BranchesPart::deleteBranchAndRemote(std::string_view name, std::string_view remote,
                                         std::string_view remoteBranch) {
  SessionPart& s = session();
  auto branches = s.services().Branches();
  auto sync = s.services().Sync();
  const std::string n(base::TrimSpace(name)), r(base::TrimSpace(remote)),
      rb(base::TrimSpace(remoteBranch));
  if (!branches || !sync || !s.gitRepo || n.empty() || r.empty() || rb.empty()) return;
  const std::string repoID = s.gitRepo->ID;
  s.background(
      "git.branch.delete-with-remote", TaskKind::Normal,
      [branches, sync, repoID, n, r, rb](const base::Context& ctx) -> base::Err {
        model::BranchRequest req;
        req.RepoID = repoID;
        req.Name = n;
        req.Delete = true;
        // The local delete goes first and its failure ends the task, so the branch on the remote
        // is not touched when the local one could not be deleted.
        if (base::Err err = branches->Branch(ctx, req)) return err;
        return sync->DeleteRemoteBranch(ctx, repoID, r, rb);
      },
      [this, repoID, n, r, rb](const base::Err& err) {
        SessionPart& s = session();
        if (!s.gitRepo || s.gitRepo->ID != repoID) return;
        if (err) {
          s.reportError(err);
        } else {
          s.clearError();
          s.ShowToast(L::WorkbenchDeleteBranchAndRemoteDone(branchLineText(n),
                                                            branchLineText(r + "/" + rb)));
        }
        // Told on an error too: the local branch may already be gone when the remote step fails.
        s.repoWritten({.refs = true});
        s.refresh();
      });
}

}  // namespace larkspire::views
