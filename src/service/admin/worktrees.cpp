// The linked worktrees of a repository.

#include "git/worktrees.h"

#include <mutex>
#include <optional>
#include <vector>

#include "base/path.h"
#include "base/strings.h"
#include "service/admin/admin.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"
#include "service/recovery/folder_snapshot.h"

namespace larkspire::service {
namespace {

// The folder path names, absolute from the work folder, with links resolved
// in the part of it that exists; the part that does not yet is kept as
// written.
std::string resolvedPlace(const repoState& st, std::string_view path) {
  std::string at = base::CleanPath(path.starts_with('/') ? std::string(path)
                                                         : base::JoinPath(st.repo.Root, path));
  std::string rest;
  for (;;) {
    if (auto real = base::EvalSymlinks(at)) return base::JoinPath(*real, rest);
    const std::string parent = base::CleanPath(at + "/..");
    if (parent == at) return base::JoinPath(at, rest);
    rest = base::JoinPath(base::BaseName(at), rest);
    at = parent;
  }
}

// A folder's own form with its links resolved (as written when it is gone).
std::string realFolder(const std::string& folder) {
  auto real = base::EvalSymlinks(folder);
  return real ? *real : base::CleanPath(folder);
}

// The refusal of a place for a new or moved worktree that lies in a Git
// folder (one named .git, or the repository's own wherever it is) or is the
// main or the open work tree, which git would fill or nest the worktree in.
base::Err refuseWorktreePlace(const base::Context& ctx, const repoState& st, std::string_view op,
                              std::string_view path) {
  TRY(RefuseUnsafeRepoPath(op, path, "invalid worktree path"));
  const std::string place = resolvedPlace(st, path);
  if (!st.repo.Bare) {
    for (const std::string& dir : {st.repo.GitDir, st.repo.CommonDir}) {
      if (dir.empty()) continue;
      const std::string gitDir = realFolder(dir);
      if (place == gitDir || place.starts_with(gitDir + "/")) {
        return Invalid(op, "invalid worktree path");
      }
    }
  }
  std::vector<std::string> trees{st.repo.Root};
  auto listed = git::Worktrees(st.runner, ctx);
  if (!listed) return classify(ctx, op, listed.error());
  if (!listed->empty() && !listed->front().Bare) trees.push_back(listed->front().Path);
  for (const std::string& tree : trees) {
    if (place == realFolder(tree)) return Invalid(op, "invalid worktree path");
  }
  return nullptr;
}

// Whether path names the open work folder. A relative path is taken from
// the work folder, where git runs; links are resolved where the path
// exists, so another spelling of the same folder is caught too.
bool isOpenWorkFolder(const repoState& st, std::string_view path) {
  const std::string& root = st.repo.Root;
  const std::string p = path.starts_with('/') ? std::string(path) : base::JoinPath(root, path);
  if (base::CleanPath(p) == base::CleanPath(root)) return true;
  auto real = base::EvalSymlinks(p);
  auto realRoot = base::EvalSymlinks(root);
  return real && realRoot && *real == *realRoot;
}

// Saves the uncommitted work of the linked worktree at path (as the request
// names it) before a forced removal. Anything else at path is git's to
// refuse, and nothing is saved for it.
base::Result<model::Snapshot> saveLinkedWorktree(const base::Context& ctx, SnapshotStore& store,
                                                 const repoState& st, std::string_view id,
                                                 std::string_view path) {
  const std::string abs =
      path.starts_with('/') ? std::string(path) : base::JoinPath(st.repo.Root, path);
  const std::optional<git::Repo> wt = TRY(ownCheckout(ctx, st.runner, abs));
  if (!wt || !wt->Worktree) return model::Snapshot{};
  return snapshotLinkedWorktree(ctx, store, st.runner, id, *wt);
}

}  // namespace

base::Result<std::vector<model::WorktreeInfo>> Admin::Worktrees(const base::Context& ctx,
                                                                std::string_view id) {
  auto st = TRY(state(id));
  if (!st->hasGit()) return std::vector<model::WorktreeInfo>{};
  auto listed = git::Worktrees(st->runner, ctx);
  if (!listed) return base::Fail(classify(ctx, "git.worktrees", listed.error()));
  std::vector<model::WorktreeInfo> out;
  out.reserve(listed->size());
  for (git::WorktreeInfo& w : *listed) {
    out.push_back({.Path = std::move(w.Path),
                   .Head = std::move(w.Head),
                   .Branch = std::move(w.Branch),
                   .Bare = w.Bare,
                   .Detached = w.Detached,
                   .Locked = w.Locked,
                   .LockReason = std::move(w.LockReason),
                   .Current = w.Current,
                   .Stale = w.Stale});
  }
  return out;
}

base::Err Admin::Worktree(const base::Context& ctx, const model::WorktreeRequest& req) {
  auto st = TRY(state(req.RepoID));
  // Paths are file names, taken literally: a blank at either end is part of
  // the name and only an empty path is missing.
  const std::string& path = req.Path;
  const std::string branch(base::TrimSpace(req.Branch));
  const std::string target(base::TrimSpace(req.Target));
  const std::string& newPath = req.NewPath;
  const std::string reason(base::TrimSpace(req.Reason));
  const git::Runner& r = st->runner;

  std::lock_guard lock(st->write);
  if (req.Prune) {
    TRY(classify(ctx, "git.worktree.prune", git::PruneWorktrees(r, ctx)));
    logger().Info("worktrees pruned");
    return nullptr;
  }
  if (req.Lock || req.Unlock) {
    const std::string_view op = req.Unlock ? "git.worktree.unlock" : "git.worktree.lock";
    if (path.empty()) return Invalid("git.worktree.lock", "missing path");
    if (OptionLikePath(path)) return Invalid(op, "invalid worktree path");
    if (req.Unlock) {
      TRY(classify(ctx, op, git::UnlockWorktree(r, ctx, path)));
      logger().Info("worktree unlocked", "path", path);
    } else {
      TRY(classify(ctx, op, git::LockWorktree(r, ctx, path, reason)));
      logger().Info("worktree locked", "path", path);
    }
    return nullptr;
  }
  if (req.Move) {
    constexpr std::string_view op = "git.worktree.move";
    if (path.empty() || newPath.empty()) return Invalid(op, "missing source or destination");
    if (OptionLikePath(path) || OptionLikePath(newPath))
      return Invalid(op, "invalid worktree path");
    // Moving the open worktree would take the open repository's folder away.
    if (isOpenWorkFolder(*st, path)) return Invalid(op, "cannot move the current worktree");
    TRY(refuseWorktreePlace(ctx, *st, op, newPath));
    TRY(classify(ctx, op, git::MoveWorktree(r, ctx, path, newPath)));
    logger().Info("worktree moved", "path", path, "to", newPath);
    return nullptr;
  }
  if (req.Delete) {
    constexpr std::string_view op = "git.worktree.remove";
    if (path.empty()) return Invalid(op, "missing path");
    if (OptionLikePath(path)) return Invalid(op, "invalid worktree path");
    if (isOpenWorkFolder(*st, path)) return Invalid(op, "cannot remove the current worktree");
    // Unforced, git refuses a worktree with any uncommitted work.
    model::Snapshot saved;
    if (req.Force) {
      auto snap = saveLinkedWorktree(ctx, *snapshots_, *st, req.RepoID, path);
      if (!snap) return refuseUnsavedRemoval(ctx, op, snap.error());
      saved = std::move(*snap);
    }
    // A failed removal keeps the snapshot: files may have gone already.
    TRY(classify(ctx, op, git::RemoveWorktree(r, ctx, path, req.Force)));
    logger().Info("worktree removed", "path", path, "force", req.Force, "snapshot", saved.ID);
    return nullptr;
  }

  constexpr std::string_view op = "git.worktree.add";
  if (path.empty()) return Invalid(op, "missing path");
  if (req.NewBranch && branch.empty()) return Invalid(op, "missing branch");
  if (OptionLike(target)) return Invalid(op, "invalid start point");
  if (!target.empty() && !branch.empty() && !req.NewBranch) {
    return Invalid(op, "start point needs a detached checkout or new branch");
  }
  if (OptionLikePath(path)) return Invalid(op, "invalid worktree path");
  if (OptionLike(branch)) return Invalid(op, "invalid branch name");
  TRY(refuseWorktreePlace(ctx, *st, op, path));
  TRY(classify(ctx, op, git::AddWorktree(r, ctx, path, branch, req.NewBranch, target)));
  logger().Info("worktree added", "path", path, "branch", branch);
  return nullptr;
}

base::Err Admin::RepairWorktree(const base::Context& ctx, std::string_view id,
                                std::string_view path) {
  constexpr std::string_view op = "git.worktree.repair";
  const std::string p(path);
  if (p.empty() || OptionLikePath(p)) return Invalid(op, "invalid worktree path");
  auto st = TRY(state(id));
  std::lock_guard lock(st->write);
  TRY(classify(ctx, op, git::RepairWorktree(st->runner, ctx, p)));
  logger().Info("worktree repaired", "path", p);
  return nullptr;
}

}  // namespace larkspire::service
