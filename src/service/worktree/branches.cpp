// The branch list and the one call that deletes, renames, creates or switches
// to a branch.

#include "service/worktree/branches.h"

#include <mutex>

#include "apperr/error.h"
#include "base/strings.h"
#include "git/branch_commands.h"
#include "git/integration.h"
#include "git/sync.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"
#include "service/recovery/branch_snapshot.h"
#include "service/worktree/working_tree.h"

namespace larkspire::service {
namespace {

model::Branch toModelBranch(const git::BranchInfo& b) {
  return model::Branch{b.Name, b.Hash,        b.Upstream, b.Current, b.Remote,
                       b.Time, b.LastSubject, b.Ahead,    b.Behind};
}

bool refExists(const base::Context& ctx, const git::Runner& runner, const std::string& ref) {
  return !runner.RunOK(ctx, {"rev-parse", "--verify", "-q", ref});
}

// Switches to name; when name is a remote-tracking branch that git cannot
// switch to directly, switches to (creating it when missing) the matching
// local branch instead.
base::Err switchBranch(const base::Context& ctx, const git::Runner& runner,
                       const std::string& name) {
  constexpr const char* op = "git.branch.switch";
  base::Err switched = git::SwitchBranch(runner, ctx, name);
  if (!switched) return nullptr;
  auto target = remoteBranchTarget(ctx, runner, name);
  if (!target) return classify(ctx, op, switched);
  if (!refExists(ctx, runner, "refs/heads/" + target->Local)) {
    return classify(ctx, op, git::CreateBranch(runner, ctx, target->Local, target->Remote));
  }
  return classify(ctx, op, git::SwitchBranch(runner, ctx, target->Local));
}

}  // namespace

std::optional<RemoteBranchTarget> remoteBranchTarget(const base::Context& ctx,
                                                     const git::Runner& runner,
                                                     std::string_view name) {
  std::string remote(name);
  if (!refExists(ctx, runner, "refs/remotes/" + remote)) return std::nullopt;
  if (remote.ends_with("/HEAD")) {
    auto out = runner.Output(ctx, {"symbolic-ref", "--short", "-q", "refs/remotes/" + remote});
    if (!out) return std::nullopt;
    const std::string_view pointed = base::TrimSpace(*out);
    if (pointed.empty() || pointed == remote) return std::nullopt;
    remote = std::string(pointed);
  }
  // A remote's name may hold "/" itself: the longest configured remote that
  // prefixes the name is the remote, as for the upstream. A name no
  // configured remote prefixes is split at its first "/".
  std::string local = git::SplitRemoteTracking(runner, ctx, remote).Branch;
  if (const size_t slash = remote.find('/');
      local == remote && slash != remote.npos && slash > 0 && slash + 1 < remote.size()) {
    local = remote.substr(slash + 1);
  }
  if (local.empty() || local == "HEAD") return std::nullopt;
  return RemoteBranchTarget{remote, local};
}

base::Result<std::vector<model::Branch>> WorkingTree::Branches(const base::Context& ctx,
                                                               std::string_view id) {
  auto st = TRY(state(id));
  if (!st->hasGit()) return std::vector<model::Branch>{};
  auto branches = git::Branches(st->runner, ctx);
  if (!branches) return base::Fail(classify(ctx, "git.branches", branches.error()));
  std::vector<model::Branch> out;
  out.reserve(branches->size());
  for (const git::BranchInfo& b : *branches) out.push_back(toModelBranch(b));
  return out;
}

base::Result<int64_t> WorkingTree::BranchCount(const base::Context& ctx, std::string_view id,
                                               std::string_view revision) {
  constexpr const char* op = "git.branch-count";
  auto st = TRY(state(id));
  if (base::TrimSpace(revision).empty() || OptionLike(revision)) {
    return base::Fail(Invalid(op, "invalid revision"));
  }
  auto count = git::CommitCount(st->runner, ctx, revision);
  if (!count) return base::Fail(classify(ctx, op, count.error()));
  return *count;
}

base::Err WorkingTree::Branch(const base::Context& ctx, const model::BranchRequest& req) {
  auto st = TRY(state(req.RepoID));
  const std::string name(base::TrimSpace(req.Name));
  if (name.empty()) return Invalid("git.branch", "branch name is required");
  if (OptionLike(name)) return Invalid("git.branch", "invalid branch name");
  const std::string newName(base::TrimSpace(req.NewName));
  // Only the value the chosen action uses is checked.
  if (!req.Delete) {
    if (!newName.empty()) {
      if (OptionLike(newName)) return Invalid("git.branch.rename", "invalid branch name");
    } else if (OptionLike(req.Start)) {
      return Invalid("git.branch.create", "invalid start point");
    }
  }

  std::lock_guard lock(st->write);
  const git::Runner& runner = st->runner;
  if (req.Delete) {
    constexpr const char* op = "git.branch.delete";
    if (!req.Force) return classify(ctx, op, git::DeleteBranch(runner, ctx, name, false));
    // A forced delete may drop commits no other ref holds: their tip is
    // pinned and recorded first, and the screens find the snapshot in the list.
    auto deleted = forceDeleteBranchWithSnapshot(ctx, *snapshots_, *st, req.RepoID, name, op);
    return deleted ? nullptr : deleted.error();
  }
  if (!newName.empty()) {
    constexpr const char* op = "git.branch.rename";
    if (newName == name) return Invalid(op, "same name");
    return classify(ctx, op, git::RenameBranch(runner, ctx, name, newName));
  }
  if (!req.Start.empty()) {
    return classify(ctx, "git.branch.create", git::CreateBranch(runner, ctx, name, req.Start));
  }
  return switchBranch(ctx, runner, name);
}

}  // namespace larkspire::service
