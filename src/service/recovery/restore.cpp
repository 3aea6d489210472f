// Restoring a recovery snapshot: each kind puts back what its action threw
// away, after checking that nothing it would overwrite changed since, and the
// snapshot is removed once it is back.

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <mutex>

#include "apperr/error.h"
#include "base/file.h"
#include "base/strings.h"
#include "git/args.h"
#include "git/index_commands.h"
#include "git/stash_commands.h"
#include "service/core/classify.h"
#include "service/core/validate.h"
#include "service/recovery/branch_snapshot.h"
#include "service/recovery/folder_snapshot.h"
#include "service/recovery/recovery.h"
#include "service/recovery/snapshot_store.h"
#include "service/recovery/stash_reflog.h"
#include "service/recovery/worktree_fs.h"
#include "service/recovery/worktree_snapshot.h"

namespace larkspire::service {
namespace {

using apperr::codes::GitRestore;
using apperr::codes::GitSnapshot;

// The payload path of a snapshot, confined to the snapshot folder.
base::Result<std::string> payloadOf(const SnapshotStore& g, const snapshotMeta& meta) {
  auto path = snapshotPayloadPath(g.snapshotDir(), meta.Data);
  if (!path) return base::Fail(apperr::Wrap(GitSnapshot, "git.restore.read", path.error()));
  return path;
}

// A file snapshot's payload carries the permission bits the file gets back:
// a copy keeps its source's bits, saved bytes were given theirs when saved.
// What stands at the path may be replaced when it is what the action left
// there, absent, or already the saved copy (a restore that was interrupted
// after writing it).
base::Err restoreFile(const SnapshotStore& g, const repoState& st, const snapshotMeta& meta) {
  const std::string payload = TRY(payloadOf(g, meta));
  struct stat sb;
  if (::lstat(payload.c_str(), &sb) != 0) {
    return apperr::Wrap(GitSnapshot, "git.restore.read", base::SystemError(errno, "stat", payload));
  }
  if (!S_ISREG(sb.st_mode)) {
    return apperr::Wrap(GitSnapshot, "git.restore.read",
                        base::Errorf("{} is not a regular file", payload));
  }
  const mode_t mode = sb.st_mode & 07777;
  auto parent = openWorktreeParent(st.repo.Root, meta.Path, true, 0755);
  if (!parent) return apperr::Wrap(GitSnapshot, "git.restore.mkdir", parent.error());
  const int dir = parent->dir.get();
  // A restore killed in the middle of its write left a temporary beside it.
  (void)base::RemoveStaleTemporaries(st.repo.Root + "/" + meta.Path, std::chrono::seconds(0));
  auto restored = entryHolds(dir, parent->name, payload);
  if (!restored) return apperr::Wrap(GitRestore, "git.restore.check", restored.error());
  // Written already: only the snapshot is left to remove.
  if (*restored) return nullptr;
  if (!meta.Expected.empty()) {
    auto now = entryState(dir, parent->name);
    if (!now) return apperr::Wrap(GitRestore, "git.restore.check", now.error());
    if (*now != meta.Expected && *now != kAbsentState) {
      return apperr::New(GitRestore, "git.restore.stale",
                         "the file changed since the snapshot was taken");
    }
  } else if (!meta.Overwrite &&
             ::fstatat(dir, parent->name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0) {
    return apperr::New(GitRestore, "git.restore", "file already exists");
  }
  return apperr::Wrap(GitSnapshot, "git.restore.write",
                      replaceEntryFrom(dir, parent->name, payload, mode, /*keepMode=*/false));
}

// The copy of the whole file a patch snapshot keeps beside its patch goes
// back byte for byte while the file is as the action left it (or already the
// copy); false when there is none or the file changed since, and the patch
// is to be applied instead.
base::Result<bool> restorePatchedFileCopy(const repoState& st, const snapshotMeta& meta,
                                          const std::string& payload) {
  const std::string copy = patchFileCopy(payload);
  struct stat sb;
  if (meta.Expected.empty() || ::lstat(copy.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) {
    return false;
  }
  auto parent = openWorktreeParent(st.repo.Root, meta.Path, false);
  if (!parent || !parent->dir.valid()) return false;
  const int dir = parent->dir.get();
  auto holds = entryHolds(dir, parent->name, copy);
  if (holds && *holds) return true;
  auto now = entryState(dir, parent->name);
  if (!now || *now != meta.Expected) return false;
  (void)base::RemoveStaleTemporaries(st.repo.Root + "/" + meta.Path, std::chrono::seconds(0));
  if (auto err = replaceEntryFrom(dir, parent->name, copy, sb.st_mode & 07777, false)) {
    return base::Fail(apperr::Wrap(GitSnapshot, "git.restore.write", err));
  }
  return true;
}

// A patch that no longer applies but applies backwards is in the work tree
// already (an earlier restore got that far): it counts as restored.
base::Err restorePatch(const base::Context& ctx, const SnapshotStore& g, const repoState& st,
                       const snapshotMeta& meta) {
  const std::string payload = TRY(payloadOf(g, meta));
  if (TRY(restorePatchedFileCopy(st, meta, payload))) return nullptr;
  auto patch = base::ReadFile(payload);
  if (!patch) return apperr::Wrap(GitSnapshot, "git.restore.read", patch.error());
  // Zero-context hunks are allowed, as when the discard applied them.
  if (auto err = git::CheckWorktree(st.runner, ctx, *patch, false)) {
    if (ctx.Err()) return classify(ctx, "git.restore.check", err);
    if (!git::CheckWorktree(st.runner, ctx, *patch, true)) return nullptr;
    if (ctx.Err()) return classify(ctx, "git.restore.check", ctx.Err());
    return apperr::Wrapf(GitRestore, "git.restore.check", err,
                         "current changes conflict with this snapshot");
  }
  return classify(ctx, "git.restore.apply", git::ApplyWorktree(st.runner, ctx, *patch, false));
}

// Pushes the remote tip a force push replaced back, but only while the
// remote still holds what the force push left there.
base::Err restoreForcePush(const base::Context& ctx, const repoState& st,
                           const snapshotMeta& meta) {
  constexpr const char* op = "git.restore.push";
  // The place is stored as "remote/branch" and both may hold a "/": the
  // longest configured remote that prefixes it names the remote, else the
  // first "/" splits it.
  size_t slash = meta.Path.find('/');
  if (auto remotes = st.runner.Output(ctx, {"remote"})) {
    size_t longest = 0;
    for (const std::string& name : base::Fields(*remotes)) {
      if (name.size() > longest && meta.Path.size() > name.size() + 1 &&
          meta.Path.starts_with(name) && meta.Path[name.size()] == '/') {
        longest = name.size();
      }
    }
    if (longest > 0) slash = longest;
  }
  const std::string remote = meta.Path.substr(0, slash);
  const std::string branch = slash == std::string::npos ? "" : meta.Path.substr(slash + 1);
  if (slash == std::string::npos || remote.empty() || branch.empty() || UnsafeRemote(remote) ||
      git::RefuseOptionLike("commit", meta.Data) ||
      git::RefuseOptionLike("commit", meta.Expected)) {
    return apperr::New(GitSnapshot, op, "unknown remote branch");
  }
  auto listed = st.runner.Output(ctx, {"ls-remote", remote, "refs/heads/" + branch});
  if (!listed) return classify(ctx, op, listed.error());
  const std::vector<std::string> fields = base::Fields(*listed);
  const std::string tip = fields.empty() ? std::string() : fields.front();
  if (tip != meta.Expected) {
    return apperr::New(GitSnapshot, op,
                       "the remote moved since this force push; resolve it manually");
  }
  TRY(classify(
      ctx, op,
      st.runner.RunOK(ctx, {"push", "--force-with-lease=refs/heads/" + branch + ":" + meta.Expected,
                            remote, meta.Data + ":refs/heads/" + branch})));
  // The backup ref has done its work; a failure to delete it only leaves it.
  (void)st.runner.RunOK(ctx, {"update-ref", "-d", std::string(kBackupRefPrefix) + meta.ID});
  return nullptr;
}

}  // namespace

base::Err Recovery::Restore(const base::Context& ctx, std::string_view repoID,
                            std::string_view snapshotID) {
  auto st = TRY(state(repoID));
  std::lock_guard lock(st->write);
  auto meta = snapshots_->readSnapshot(snapshotID);
  if (!meta) return apperr::Wrap(GitSnapshot, "git.restore", meta.error());
  if (meta->RepoID != repoID) {
    return apperr::New(GitSnapshot, "git.restore", "snapshot belongs to another repository");
  }

  const std::string& kind = meta->Kind;
  if (kind == model::snapshot_kind::File) {
    TRY(restoreFile(*snapshots_, *st, *meta));
  } else if (kind == model::snapshot_kind::Patch) {
    TRY(restorePatch(ctx, *snapshots_, *st, *meta));
  } else if (kind == model::snapshot_kind::Abort) {
    const std::string folder = TRY(payloadOf(*snapshots_, *meta));
    if (meta->Action == model::snapshot_action::WorktreeRemove && !meta->Expected.empty()) {
      TRY(restoreLinkedWorktree(ctx, *st, meta->Expected, folder));
    } else {
      TRY(restoreAbortTree(ctx, st->runner, st->repo.Root, folder));
      if (meta->Action == model::snapshot_action::ResetHard) {
        TRY(rewriteUnfinishedReset(ctx, st->runner, folder));
      }
    }
  } else if (kind == model::snapshot_kind::Stash) {
    // Back at its place when the snapshot knows it; else as the newest.
    const std::optional<stashPlace> place = decodeStashPlace(meta->Expected);
    TRY(place ? restoreStashPlace(ctx, st->runner, meta->Data, *place)
              : classify(ctx, "git.restore.stash",
                         git::StoreStash(st->runner, ctx, meta->Path, meta->Data)));
  } else if (kind == model::snapshot_kind::Ref &&
             meta->Action == model::snapshot_action::BranchDelete) {
    TRY(restoreDeletedBranch(ctx, *st, *meta));
  } else if (kind == model::snapshot_kind::Ref) {
    TRY(restoreForcePush(ctx, *st, *meta));
  } else {
    return apperr::New(GitSnapshot, "git.restore", "unknown snapshot kind");
  }
  snapshots_->removeSnapshot(*meta);
  // The staged versions are back in the index; a ref left behind by a
  // failure here goes when the repository is opened again.
  if (kind == model::snapshot_kind::Abort) {
    (void)st->runner.RunOK(ctx, {"update-ref", "-d", snapshotPinRef(meta->ID)});
  }
  return nullptr;
}

}  // namespace larkspire::service
