/*
 * Saves and restores uncommitted files of checkouts other than the opened repository's own: linked
 * worktrees and submodules about to be removed. Both savers go through SnapshotStore, but a
 * worktree is snapshotted as a repository state of its own with its folder recorded, while a
 * submodule's files are first listed and then saved as paths of the repository around it.
 * ownCheckout decides whether a folder is the top of a checkout, for the listing of nested
 * submodules and for the restore of a worktree. Git commands for another checkout run through a
 * runner derived from the caller's.
 */
#include "service/recovery/folder_snapshot.h"

#include <sys/stat.h>

#include <memory>
#include <vector>

#include "apperr/error.h"
#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "git/content_status.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/recovery/worktree_fs.h"
#include "service/recovery/worktree_snapshot.h"

namespace larkspire::service {
namespace {

// A runner of the checkout repo, made from one of another repository: the
// same executable and command log, its own folders and cache.
git::Runner runnerFor(const git::Runner& base, const git::Repo& repo) {
  // The copy shares base's cache until the last assignment gives it a new one; otherwise answers
  // cached for one repository could be used for the other.
  git::Runner r = base;
  r.Dir = repo.Root;
  r.GitDir = repo.GitDir;
  r.WorkTree = repo.Root;
  r.LiteralPathspecs = false;
  r.BuiltinFsmonitor = false;
  r.Progress = nullptr;
  r.cache = std::make_shared<git::runnerCache>();
  return r;
}

// Whether a relative path enters a Git folder.
bool insideGitFolder(std::string_view rel) {
  // Checks one path component per turn: "lib/.git/HEAD" gives "lib", then ".git", and stops there.
  // Without a further slash, find returns npos, min cuts it to the size, and start moves past the
  // end, which ends the loop.
  for (size_t start = 0; start <= rel.size();) {
    const size_t slash = std::min(rel.find('/', start), rel.size());
    if (gitFolderName(rel.substr(start, slash - start))) return true;
    start = slash + 1;
  }
  return false;
}

// Adds prefix and the path of every file the checkout repo has changed,
// staged, added or in conflict to out, and those of the checkouts of its
// submodules. A repository of its own that is not a submodule is untracked
// whole: git does not look into it, so its files are listed here.
base::Err collectChangedFiles(const base::Context& ctx, const git::Runner& base,
                              const git::Repo& repo, const std::string& prefix,
                              std::vector<std::string>& out) {
  auto status = git::ReadStatusByContent(runnerFor(base, repo), ctx, repo.Root);
  if (!status) return status.error();
  for (const git::FileStatus& f : status->Files) {
    // Ignored files are left out, so they do not reach the list of files to save.
    if (f.Path.empty() || f.Ignored) continue;
    const std::string abs = repo.Root + "/" + f.Path;
    // Submodules come before the other tests, so one is searched whatever its own status says. One
    // that is not checked out yields no repository and adds nothing.
    if (f.Submodule) {
      auto nested = ownCheckout(ctx, base, abs);
      if (!nested) return nested.error();
      // The prefix grows with each level, which keeps the paths relative to the outermost
      // repository: "sub/" and a nested "lib" give "sub/lib/".
      if (*nested) TRY(collectChangedFiles(ctx, base, **nested, prefix + f.Path + "/", out));
    } else if (f.Untracked && f.Path.ends_with('/')) {
      // The trailing slash marks a folder git reports without its files. f.Path keeps that slash,
      // so prefix, f.Path and rel join without another one.
      TRY(base::WalkFiles(
          abs,
          [&](const std::string& rel, const std::string&) {
            if (!insideGitFolder(rel)) out.push_back(prefix + f.Path + rel);
            return true;
          },
          /*stopOnError=*/true));
    } else if (f.Untracked || f.Conflict || f.IndexChanged() || f.WorktreeChanged()) {
      out.push_back(prefix + f.Path);
    }
  }
  return nullptr;
}

}  // namespace

// Gives the repository whose top is folder, and nothing when the folder is missing, is no folder
// or is no checkout of its own. Other failures are returned as errors, so callers can tell
// "nothing there" from "could not look".
base::Result<std::optional<git::Repo>> ownCheckout(const base::Context& ctx,
                                                   const git::Runner& runner,
                                                   const std::string& folder) {
  auto real = base::EvalSymlinks(folder);
  if (!real) {
    if (base::IsNotExist(real.error())) return std::optional<git::Repo>();
    return base::Fail(real.error());
  }
  struct stat sb;
  if (::stat(real->c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode)) return std::optional<git::Repo>();
  auto found = git::discoverAt(runner, ctx, *real);
  if (!found) {
    if (base::Is(found.error(), git::NotARepository)) return std::optional<git::Repo>();
    return base::Fail(found.error());
  }
  // Discovery can climb to a repository around the folder, as it would from the empty folder of a
  // submodule not checked out. Comparing the root with the resolved path rejects that one, and
  // resolving first keeps a link from causing a false mismatch.
  if (found->Bare || found->Root != *real) return std::optional<git::Repo>();
  return std::optional<git::Repo>(std::move(*found));
}

base::Result<model::Snapshot> snapshotLinkedWorktree(const base::Context& ctx, SnapshotStore& store,
                                                     const git::Runner& base,
                                                     std::string_view repoID, const git::Repo& wt) {
  // The store works on a repoState, so one is made up for the worktree. The snapshot is still
  // filed under repoID, the id the caller passed.
  repoState st;
  st.repo = wt;
  st.workDir = wt.Root;
  st.runner = runnerFor(base, wt);
  auto saved =
      TRY(store.snapshotWorktreeMode(ctx, st, repoID, "larkspire: remove worktree " + wt.Root,
                                     model::snapshot_action::WorktreeRemove, {}, false));
  // An empty ID means nothing was saved, so there is no metadata to complete.
  if (saved.Snapshot.ID.empty()) return model::Snapshot{};
  // The worktree's folder goes with the snapshot: a restore writes there,
  // never into the work tree of the repository that lists it.
  auto meta = store.readSnapshot(saved.Snapshot.ID);
  base::Err err = meta ? nullptr : meta.error();
  if (meta) {
    meta->Expected = wt.Root;
    err = store.writeSnapshotMeta(*meta);
  }
  // A snapshot that lacks its folder must not stay in the store, so it is removed when the
  // metadata cannot be read or written.
  if (err) {
    store.removeWorktreeSnapshot(saved);
    return base::Fail(err);
  }
  return saved.Snapshot;
}

base::Err restoreLinkedWorktree(const base::Context& ctx, const repoState& owner,
                                const std::string& root, const std::string& folder) {
  constexpr const char* op = "git.restore.abort";
  const git::Runner& base = owner.runner;
  auto wt = ownCheckout(ctx, base, root);
  if (!wt) return classify(ctx, op, wt.error());
  // The folder must be a linked worktree again and share the owner's common Git folder; a checkout
  // of another repository now at the same path is refused before any file is written.
  if (!*wt || !(*wt)->Worktree || (*wt)->CommonDir != owner.repo.CommonDir) {
    return apperr::New(apperr::codes::GitRestore, op,
                       "add the worktree at " + root + " again to restore its files");
  }
  return restoreAbortTree(ctx, runnerFor(base, **wt), (*wt)->Root, folder);
}

base::Result<model::Snapshot> snapshotSubmoduleFiles(const base::Context& ctx, SnapshotStore& store,
                                                     repoState& st, std::string_view repoID,
                                                     const git::Repo& sub, const std::string& rel) {
  std::vector<std::string> paths;
  TRY(collectChangedFiles(ctx, st.runner, sub, rel + "/", paths));
  // No changed files gives the zero Snapshot. The return also keeps an empty list from the store,
  // which is what snapshotLinkedWorktree passes when it names no paths.
  if (paths.empty()) return model::Snapshot{};
  auto saved = TRY(store.snapshotWorktreeMode(ctx, st, repoID, "larkspire: remove submodule " + rel,
                                              model::snapshot_action::SubmoduleRemove, paths,
                                              /*includeGiven=*/true));
  // A single file that could not be saved fails the call, even if the others are in the snapshot,
  // because the removal would lose it.
  if (!saved.Unsaved.empty()) {
    return base::Fail(base::Errorf("{} cannot be saved", base::Join(saved.Unsaved, ", ")));
  }
  return saved.Snapshot;
}

// Callers must use this before they remove anything, as the message says so. A cancelled context
// is reported as such and not as a failed snapshot.
base::Err refuseUnsavedRemoval(const base::Context& ctx, std::string_view op, base::Err cause) {
  if (ctx.Err()) return classify(ctx, op, std::move(cause));
  return apperr::Wrapf(apperr::codes::GitSnapshot, std::string(op), std::move(cause),
                       "uncommitted work could not be saved; nothing was removed");
}

}  // namespace larkspire::service
