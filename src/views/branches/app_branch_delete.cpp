// Deleting branches: one or several local branches, one or several branches
// on their remotes, and a local branch with its upstream. Each asks for
// confirmation first; a branch another worktree has checked out is refused
// before it and skipped in batches. Local deletes are never forced.

#include <memory>
#include <set>
#include <string>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {

namespace L = locales;

std::vector<std::string> BranchesPart::selectedLocalBranchesForDelete() const {
  std::vector<std::string> out;
  if (gitBranchSelection.empty()) return out;
  for (const model::Branch& b : app().gitBranches) {
    if (!b.Remote && !b.Current && gitBranchSelection.contains(b.Name)) out.push_back(b.Name);
  }
  return out;
}

std::vector<std::string> BranchesPart::selectedRemoteBranchesForDelete() const {
  std::vector<std::string> out;
  if (gitBranchSelection.empty()) return out;
  for (const model::Branch& b : app().gitBranches) {
    if (b.Remote && gitBranchSelection.contains(b.Name)) out.push_back(b.Name);
  }
  return out;
}

bool BranchesPart::refuseHeldBranch(std::string_view name) {
  const std::string holder = worktreeHoldingBranch(name);
  if (holder.empty()) return false;
  app().errorMsg = L::WorkbenchDeleteBranchBusy(holder);
  app().errorCode.clear();
  app().refresh();
  return true;
}

void BranchesPart::requestDeleteShownBranch() {
  const model::Branch* b = selectedBranch();
  if (!b || b->Current) return;
  if (b->Remote) {
    // A remote-tracking name is deleted on its remote; a local delete of
    // that name would find no such branch.
    if (auto split = splitUpstream(b->Name))
      requestDeleteRemoteBranch(split->Remote, split->Branch);
    return;
  }
  requestDeleteBranch(b->Name);
}

void BranchesPart::requestDeleteBranch(std::string_view raw) {
  const std::string name(base::TrimSpace(raw));
  if (name.empty() || refuseHeldBranch(name)) return;
  app().confirmBranch = name;
  app().requestConfirm("delete-branch");
}

void BranchesPart::requestDeleteRemoteBranch(std::string_view remote, std::string_view branch) {
  const std::string r(base::TrimSpace(remote)), b(base::TrimSpace(branch));
  if (r.empty() || b.empty()) return;
  app().confirmRemote = r;
  app().confirmBranch = b;
  app().requestConfirm("delete-remote-branch");
}

void BranchesPart::requestDeleteRemoteBranches(const std::vector<std::string>& names) {
  if (names.size() < 2) return;
  app().confirmDiscardPaths = names;
  app().requestConfirm("delete-remote-branches");
}

void BranchesPart::requestDeleteBranches(const std::vector<std::string>& names) {
  if (names.size() < 2) return;
  app().confirmDiscardPaths = names;
  app().requestConfirm("delete-branches");
}

void BranchesPart::requestDeleteBranchAndRemote(std::string_view name, std::string_view remote,
                                                std::string_view remoteBranch) {
  const std::string n(base::TrimSpace(name)), r(base::TrimSpace(remote)),
      rb(base::TrimSpace(remoteBranch));
  if (!app().gitRepo || n.empty() || r.empty() || rb.empty()) return;
  if (refuseHeldBranch(n)) return;
  app().confirmBranch = n;
  app().confirmRemote = r;
  app().confirmTag = rb;
  app().requestConfirm("delete-branch-and-remote");
}

void BranchesPart::deleteBranch(std::string_view raw) {
  auto branches = app().services.Branches();
  const std::string name(base::TrimSpace(raw));
  if (!branches || !app().gitRepo || name.empty() || refuseHeldBranch(name)) return;
  model::BranchRequest req;
  req.RepoID = app().gitRepo->ID;
  req.Name = name;
  req.Delete = true;
  app().background(
      "git.branch.delete", TaskKind::Normal,
      [branches, req](const base::Context& ctx) { return branches->Branch(ctx, req); },
      [this](const base::Err& err) {
        if (err) {
          app().reportError(err);
        } else {
          app().repoWritten({.refs = true});
        }
        app().refresh();
      });
}

void BranchesPart::deleteBranches(const std::vector<std::string>& names) {
  auto branches = app().services.Branches();
  if (!branches || !app().gitRepo || names.empty()) return;
  std::vector<std::string> kept;
  int skipped = 0;
  for (const std::string& n : names) {
    if (worktreeHoldingBranch(n).empty()) {
      kept.push_back(n);
    } else {
      ++skipped;
    }
  }
  const std::string repoID = app().gitRepo->ID;
  struct Got {
    int deleted = 0;
    base::Err first;
  };
  auto slot = std::make_shared<Got>();
  app().background(
      "git.branch.delete-many", TaskKind::Normal,
      [branches, repoID, kept, slot](const base::Context& ctx) -> base::Err {
        for (const std::string& n : kept) {
          model::BranchRequest req;
          req.RepoID = repoID;
          req.Name = n;
          req.Delete = true;
          if (base::Err err = branches->Branch(ctx, req)) {
            if (!slot->first) slot->first = err;
          } else {
            ++slot->deleted;
          }
        }
        return {};
      },
      [this, repoID, skipped, slot](const base::Err& err) {
        if (!app().gitRepo || app().gitRepo->ID != repoID) return;
        gitBranchSelection.clear();
        if (slot->deleted > 0) {
          app().toastMsg = L::WorkbenchDeleteBranchesDone(std::to_string(slot->deleted));
        } else if (skipped > 0) {
          app().toastMsg = L::WorkbenchDeleteBranchesSkipped(std::to_string(skipped));
        }
        if (base::Err failed = slot->first ? slot->first : err) {
          app().reportError(failed);
        } else if (slot->deleted > 0) {
          app().clearError();
        }
        app().repoWritten({.refs = true});
        app().refresh();
      });
}

void BranchesPart::deleteRemoteBranch(std::string_view remote, std::string_view branch) {
  auto sync = app().services.Sync();
  const std::string r(base::TrimSpace(remote)), b(base::TrimSpace(branch));
  if (!sync || !app().gitRepo || r.empty() || b.empty()) return;
  const std::string repoID = app().gitRepo->ID;
  app().background(
      "git.push.delete-branch", TaskKind::Normal,
      [sync, repoID, r, b](const base::Context& ctx) {
        return sync->DeleteRemoteBranch(ctx, repoID, r, b);
      },
      [this, r, b](const base::Err& err) {
        if (err) {
          app().reportError(err);
        } else {
          app().clearError();
          app().toastMsg = L::WorkbenchDeleteRemoteBranchDone(branchLineText(r + "/" + b));
          app().repoWritten({.refs = true});
        }
        app().refresh();
      });
}

void BranchesPart::deleteRemoteBranches(const std::vector<std::string>& names) {
  auto sync = app().services.Sync();
  if (!sync || !app().gitRepo) return;
  std::vector<upstreamSplit> targets;
  for (const std::string& n : names) {
    if (auto s = splitUpstream(n)) targets.push_back(*s);
  }
  if (targets.empty()) return;
  const std::string repoID = app().gitRepo->ID;
  struct Got {
    int deleted = 0;
    base::Err first;
  };
  auto slot = std::make_shared<Got>();
  app().background(
      "git.push.delete-branches", TaskKind::Normal,
      [sync, repoID, targets, slot](const base::Context& ctx) -> base::Err {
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
        if (!app().gitRepo || app().gitRepo->ID != repoID) return;
        gitBranchSelection.clear();
        if (slot->deleted > 0) {
          app().toastMsg = L::WorkbenchDeleteRemoteBranchesDone(std::to_string(slot->deleted));
        }
        if (base::Err failed = slot->first ? slot->first : err) {
          app().reportError(failed);
        } else if (slot->deleted > 0) {
          app().clearError();
        }
        app().repoWritten({.refs = true});
        app().refresh();
      });
}

void BranchesPart::deleteBranchAndRemote(std::string_view name, std::string_view remote,
                                         std::string_view remoteBranch) {
  auto branches = app().services.Branches();
  auto sync = app().services.Sync();
  const std::string n(base::TrimSpace(name)), r(base::TrimSpace(remote)),
      rb(base::TrimSpace(remoteBranch));
  if (!branches || !sync || !app().gitRepo || n.empty() || r.empty() || rb.empty()) return;
  const std::string repoID = app().gitRepo->ID;
  app().background(
      "git.branch.delete-with-remote", TaskKind::Normal,
      [branches, sync, repoID, n, r, rb](const base::Context& ctx) -> base::Err {
        model::BranchRequest req;
        req.RepoID = repoID;
        req.Name = n;
        req.Delete = true;
        if (base::Err err = branches->Branch(ctx, req)) return err;
        return sync->DeleteRemoteBranch(ctx, repoID, r, rb);
      },
      [this, repoID, n, r, rb](const base::Err& err) {
        if (!app().gitRepo || app().gitRepo->ID != repoID) return;
        if (err) {
          app().reportError(err);
        } else {
          app().clearError();
          app().toastMsg = L::WorkbenchDeleteBranchAndRemoteDone(branchLineText(n),
                                                                 branchLineText(r + "/" + rb));
        }
        app().repoWritten({.refs = true});
        app().refresh();
      });
}

}  // namespace larkspire::views
