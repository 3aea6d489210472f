// The linked worktrees of a repository.

#include "git/worktrees.h"

#include <sys/stat.h>

#include <mutex>
#include <optional>
#include <vector>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
#include "service/admin/admin.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"
#include "service/recovery/folder_snapshot.h"

namespace larkspire::service {
namespace {

// Why a folder cannot take a new or moved worktree.
constexpr std::string_view kPlaceNotAbsolute = "worktree path must be absolute";
constexpr std::string_view kPlaceInGitFolder = "worktree path is in a Git folder";
constexpr std::string_view kPlaceInWorkTree = "worktree path is in a work tree of this repository";

// The absolute path with links resolved in the part of it that exists; the
// part that does not yet is kept as written.
std::string resolvedPlace(const std::string& path) {
  std::string at = base::CleanPath(path);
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

bool isInside(const std::string& place, const std::string& folder) {
  return place == folder || place.starts_with(folder == "/" ? folder : folder + "/");
}

bool hasEntry(const std::string& path, mode_t type) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

// Whether folder is a Git folder, told as git tells one: a HEAD file beside
// the objects and refs folders, or beside a commondir file that leads to
// them (a linked worktree's own). Bare repositories and Git folders kept
// apart from their work tree are ones too, whatever their names.
bool isGitFolder(const std::string& folder) {
  if (!hasEntry(folder + "/HEAD", S_IFREG)) return false;
  return hasEntry(folder + "/commondir", S_IFREG) ||
         (hasEntry(folder + "/objects", S_IFDIR) && hasEntry(folder + "/refs", S_IFDIR));
}

// Checks the place for a new or moved worktree and returns it with its
// links resolved, which is what git is given, so that the folder checked is
// the folder used. Refused: a relative path (it would land wherever the
// command runs, inside the work tree), a place in any Git folder (the
// repository's own, another repository's .git reached through a link, a
// bare repository), where git would write a work tree's files among a
// repository's hooks and refs, and a place in the main work tree or another
// worktree of this repository, where the new one would nest.
base::Result<std::string> worktreePlace(const base::Context& ctx, const repoState& st,
                                        std::string_view op, const std::string& path) {
  auto refuse = [op](std::string_view msg) {
    return base::Fail(
        apperr::New(apperr::codes::GitWorktreePath, std::string(op), std::string(msg)));
  };
  if (HasControlCharacter(path)) return base::Fail(Invalid(op, "invalid worktree path"));
  if (!path.starts_with('/')) return refuse(kPlaceNotAbsolute);
  const std::string place = resolvedPlace(path);
  if (NamesGitFolder(path) || NamesGitFolder(place)) return refuse(kPlaceInGitFolder);
  for (std::string at = place;; at = base::CleanPath(at + "/..")) {
    if (isGitFolder(at)) return refuse(kPlaceInGitFolder);
    if (at == "/") break;
  }
  for (const std::string& dir : {st.repo.GitDir, st.repo.CommonDir}) {
    if (!dir.empty() && isInside(place, realFolder(dir))) return refuse(kPlaceInGitFolder);
  }

  auto listed = git::Worktrees(st.runner, ctx);
  if (!listed) return base::Fail(classify(ctx, op, listed.error()));
  std::vector<std::string> trees;
  if (!st.repo.Bare) trees.push_back(st.repo.Root);
  for (const git::WorktreeInfo& w : *listed) {
    if (!w.Bare) trees.push_back(w.Path);
  }
  for (const std::string& tree : trees) {
    if (isInside(place, realFolder(tree))) return refuse(kPlaceInWorkTree);
  }
  return place;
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
    const std::string place = TRY(worktreePlace(ctx, *st, op, newPath));
    TRY(classify(ctx, op, git::MoveWorktree(r, ctx, path, place)));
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
  const std::string place = TRY(worktreePlace(ctx, *st, op, path));
  TRY(classify(ctx, op, git::AddWorktree(r, ctx, place, branch, req.NewBranch, target)));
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
