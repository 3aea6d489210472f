// Fetch, pull and push: exchanging commits with remotes. Each operation finds
// the repository, checks its arguments, settles the remote and branch the
// caller left open, takes the write lock for the Git work and logs one line
// on success. Every push first passes the approval gate, outside the lock.

#include "service/worktree/sync.h"

#include <mutex>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "base/strings.h"
#include "config/settings.h"
#include "config/store.h"
#include "git/remotes.h"
#include "git/sync.h"
#include "model/remote.h"
#include "service/core/classify.h"
#include "service/core/validate.h"
#include "service/recovery/snapshot_store.h"
#include "service/worktree/working_tree.h"

namespace larkspire::service {
namespace {

constexpr const char* kInvalidRemote = "invalid remote";
constexpr const char* kInvalidRemoteOrBranch = "invalid remote or branch";

// The branch HEAD names; empty on a detached HEAD or when git fails.
std::string currentBranch(const git::Runner& runner, const base::Context& ctx) {
  auto out = runner.Output(ctx, {"symbolic-ref", "--short", "-q", "HEAD"});
  return out ? std::string(base::TrimSpace(*out)) : std::string();
}

const std::string& firstNonEmpty(std::initializer_list<const std::string*> values) {
  static const std::string kEmpty;
  for (const std::string* v : values) {
    if (!v->empty()) return *v;
  }
  return kEmpty;
}

// A branch to pull is a branch name as typed, passed to git as it is: a
// blank or a control character anywhere is refused with the refspec forms
// (":" would create or move a local branch, a leading "+" force it).
bool unsafePullBranch(std::string_view branch) {
  for (unsigned char c : branch) {
    if (c <= 0x20 || c == 0x7f) return true;
  }
  return false;
}

// The refusal of a pull whose files in the way could not be saved, naming
// those that could not be kept when they are known.
base::Err refuseUnsavedPull(const base::Context& ctx, base::Err cause,
                            const std::vector<std::string>& names = {}) {
  constexpr const char* op = "git.pull";
  if (ctx.Err()) return classify(ctx, op, ctx.Err());
  std::string msg = "files the pull would overwrite could not be saved";
  if (!names.empty()) msg += ": " + base::Join(names, ", ");
  msg += "; nothing was pulled";
  if (!cause) return apperr::New(apperr::codes::GitSnapshot, op, msg);
  return apperr::Wrapf(apperr::codes::GitSnapshot, op, std::move(cause), "{}", msg);
}

// A fetch from every remote (a blank name) of a repository without any
// would run a command that succeeds and fetches nothing: it is refused as
// having no remote.
base::Err refuseWithoutRemote(const git::Runner& runner, const base::Context& ctx, const char* op,
                              std::string_view remote) {
  if (!base::TrimSpace(remote).empty()) return nullptr;
  auto remotes = git::Remotes(runner, ctx);
  if (!remotes) return classify(ctx, op, remotes.error());
  if (remotes->empty()) return Invalid(op, model::kNoRemote);
  return nullptr;
}

}  // namespace

bool unsafeBranchName(std::string_view branch) {
  std::string_view name = base::TrimSpace(branch);
  return name.starts_with('-') || name.starts_with('+') || name.find(':') != name.npos;
}

base::Err setPushUpstream(const git::Runner& runner, const base::Context& ctx,
                          std::string_view remote, std::string_view branch) {
  const std::string section = "branch." + std::string(branch);
  TRY(runner.RunOK(ctx, {"config", section + ".remote", std::string(remote)}));
  return runner.RunOK(ctx, {"config", section + ".merge", "refs/heads/" + std::string(branch)});
}

base::Err WorkingTree::Fetch(const base::Context& ctx, const model::SyncRequest& req) {
  constexpr const char* op = "git.fetch";
  auto st = TRY(state(req.RepoID));
  if (UnsafeRemote(req.Remote)) return Invalid(op, kInvalidRemote);
  if (!st->hasGit()) return nullptr;
  std::lock_guard lock(st->write);
  TRY(refuseWithoutRemote(st->runner, ctx, op, req.Remote));
  TRY(classify(ctx, op, git::Fetch(st->runner, ctx, req.Remote, nullptr)));
  logger_.Info("fetch completed", "remote", req.Remote);
  return nullptr;
}

base::Err WorkingTree::FetchTags(const base::Context& ctx, std::string_view id,
                                 std::string_view remote) {
  constexpr const char* op = "git.fetch-tags";
  auto st = TRY(state(id));
  if (UnsafeRemote(remote)) return Invalid(op, kInvalidRemote);
  if (!st->hasGit()) return nullptr;
  std::lock_guard lock(st->write);
  TRY(refuseWithoutRemote(st->runner, ctx, op, remote));
  TRY(classify(ctx, op, git::FetchTags(st->runner, ctx, remote, nullptr)));
  logger_.Info("tags fetched", "remote", remote);
  return nullptr;
}

base::Err WorkingTree::PruneRemote(const base::Context& ctx, std::string_view id,
                                   std::string_view remote) {
  constexpr const char* op = "git.remote.prune";
  auto st = TRY(state(id));
  if (UnsafeRemote(remote)) return Invalid(op, kInvalidRemote);
  std::lock_guard lock(st->write);
  TRY(classify(ctx, op, git::PruneRemote(st->runner, ctx, remote)));
  logger_.Info("remote pruned", "remote", remote);
  return nullptr;
}

base::Err WorkingTree::Pull(const base::Context& ctx, const model::SyncRequest& req) {
  constexpr const char* op = "git.pull";
  auto st = TRY(state(req.RepoID));
  if (UnsafeRemote(req.Remote) || unsafeBranchName(req.Branch) || unsafePullBranch(req.Branch)) {
    return Invalid(op, kInvalidRemoteOrBranch);
  }
  if (!st->hasGit()) return nullptr;

  const git::UpstreamRef up = git::Upstream(st->runner, ctx);
  const std::string& remote = firstNonEmpty({&req.Remote, &up.Remote});
  const std::string& branch = firstNonEmpty({&req.Branch, &up.Branch});
  if (!up.Found && (remote.empty() || branch.empty())) {
    return Invalid(op, "no upstream branch");
  }

  std::lock_guard lock(st->write);
  // Git writes incoming files over ignored ones without a word: whatever
  // untracked or ignored file the pull would replace is saved first.
  auto inTheWay = git::IncomingOverUntracked(st->runner, ctx, remote, branch, st->repo.Root);
  if (!inTheWay) return classifyWithStatus(ctx, *st, op, inTheWay.error());
  SnapshotStore::WorktreeSnapshot saved;
  if (!inTheWay->empty()) {
    auto taken =
        snapshots_->snapshotWorktreeMode(ctx, *st, req.RepoID, "pull " + remote + " " + branch,
                                         model::snapshot_action::Pull, *inTheWay,
                                         /*includeGiven=*/true);
    if (!taken) return refuseUnsavedPull(ctx, taken.error());
    if (!taken->Unsaved.empty()) return refuseUnsavedPull(ctx, nullptr, taken->Unsaved);
    if (taken->Snapshot.ID.empty()) return refuseUnsavedPull(ctx, nullptr, *inTheWay);
    saved = std::move(*taken);
  }
  const std::string mode = cfg_ ? cfg_->Snapshot().Git.PullMode : config::Default().Git.PullMode;
  base::Err pulled = git::Pull(st->runner, ctx, remote, branch, mode, nullptr);
  // The replaced files' new content is their after-state: a restore does not
  // overwrite what was changed after the pull.
  if (!saved.Folder.empty()) snapshots_->recordAbortSnapshotState(st->repo.Root, saved.Folder);
  if (pulled) return classifyWithStatus(ctx, *st, op, pulled);
  logger_.Info("pull completed", "remote", remote, "branch", branch);
  return nullptr;
}

base::Err WorkingTree::Push(const base::Context& ctx, const model::SyncRequest& req) {
  constexpr const char* op = "git.push";
  auto st = TRY(state(req.RepoID));
  if (UnsafeRemote(req.Remote) || unsafeBranchName(req.Branch)) {
    return Invalid(op, kInvalidRemoteOrBranch);
  }

  const git::UpstreamRef up = git::Upstream(st->runner, ctx);
  // An empty branch means the current one, as the gate and its scan take
  // it; the upstream's branch may have another name.
  const std::string current = req.Branch.empty() ? currentBranch(st->runner, ctx) : "";
  const std::string& branch = firstNonEmpty({&req.Branch, &current, &st->repo.Branch});
  if (branch.empty()) return Invalid(op, "no branch to push");
  if (!up.Found && !req.SetUpstream && req.Remote.empty()) {
    return Invalid(op, "branch has no upstream");
  }
  static const std::string kOrigin = "origin";
  const std::string& remote = firstNonEmpty({&req.Remote, &up.Remote, &kOrigin});

  const model::PushTarget target{.Kind = model::push_target_kind::Branch,
                                 .Remote = remote,
                                 .Branch = branch,
                                 .Tag = {},
                                 .SetUpstream = req.SetUpstream,
                                 .ForceWithLease = req.ForceWithLease};
  const ResolvedPush approved =
      TRY(pushSafety_->pushGate(ctx, *st, req.RepoID, target, req.Approval.Token));
  const model::PushTarget& to = approved.Target;

  std::lock_guard lock(st->write);
  if (req.ForceWithLease) {
    TRY(snapshots_->snapshotForcePush(ctx, *st, req.RepoID, to.Remote, to.Branch, approved.Head));
  }
  // The approved commit itself is pushed, never whatever the branch points
  // at by now: a commit made after the scan is not published unscanned.
  TRY(classify(ctx, op,
               git::PushRef(st->runner, ctx, to.Remote, approved.Head, to.Branch,
                            {.ForceWithLease = req.ForceWithLease})));
  if (req.SetUpstream) {
    TRY(classify(ctx, op, setPushUpstream(st->runner, ctx, to.Remote, to.Branch)));
  }
  logger_.Info("push completed", "remote", to.Remote, "branch", to.Branch, "setUpstream",
               req.SetUpstream);
  return nullptr;
}

base::Err WorkingTree::PushBranch(const base::Context& ctx, std::string_view id,
                                  std::string_view remoteArg, std::string_view branchArg,
                                  const model::PushApproval& approval) {
  constexpr const char* op = "git.push.branch";
  auto st = TRY(state(id));
  const std::string remote(base::TrimSpace(remoteArg));
  const std::string branch(base::TrimSpace(branchArg));
  if (remote.empty() || branch.empty()) return Invalid(op, "remote and branch are required");
  if (UnsafeRemote(remote) || unsafeBranchName(branch)) {
    return Invalid(op, kInvalidRemoteOrBranch);
  }

  model::PushTarget target;
  target.Kind = model::push_target_kind::Head;
  target.Remote = remote;
  target.Branch = branch;
  const ResolvedPush approved = TRY(pushSafety_->pushGate(ctx, *st, id, target, approval.Token));
  const model::PushTarget& to = approved.Target;

  std::lock_guard lock(st->write);
  // The approved commit, not "HEAD", which may have moved since the scan.
  TRY(classify(ctx, op, git::PushRef(st->runner, ctx, to.Remote, approved.Head, to.Branch, {})));
  logger_.Info("pushed HEAD to remote branch", "remote", to.Remote, "branch", to.Branch);
  return nullptr;
}

base::Err WorkingTree::DeleteRemoteBranch(const base::Context& ctx, std::string_view id,
                                          std::string_view remoteArg, std::string_view branchArg) {
  constexpr const char* op = "git.push.delete-branch";
  auto st = TRY(state(id));
  const std::string remote(base::TrimSpace(remoteArg));
  const std::string branch(base::TrimSpace(branchArg));
  if (remote.empty() || branch.empty()) return Invalid(op, "missing remote or branch");
  if (UnsafeRemote(remote) || unsafeBranchName(branch)) {
    return Invalid(op, kInvalidRemoteOrBranch);
  }
  std::lock_guard lock(st->write);
  TRY(classify(ctx, op, git::DeleteRemoteBranch(st->runner, ctx, remote, branch)));
  logger_.Info("remote branch deleted", "remote", remote, "branch", branch);
  return nullptr;
}

}  // namespace larkspire::service
