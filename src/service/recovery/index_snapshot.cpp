// The snapshot before a mixed reset. The work tree is left alone by the
// reset, so the snapshot holds no copies: only the index patch, which the
// restore of work-tree snapshots replays.

#include "service/recovery/index_snapshot.h"

#include <errno.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "apperr/error.h"
#include "base/file.h"
#include "base/path.h"
#include "git/status.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/recovery/worktree_snapshot.h"

namespace larkspire::service {
namespace {

using apperr::codes::GitSnapshot;

constexpr const char* kResetOp = "git.reset.mixed";

// Whether the index holds a version of some path that the work tree does not,
// which a mixed reset would throw away. Conflicted paths are left out: their
// stages come from commits that stay reachable.
bool indexHoldsUnsavedVersion(const git::Status& status) {
  std::unordered_set<std::string_view> untracked;
  for (const git::FileStatus& f : status.Files) {
    if (f.Untracked) untracked.insert(f.Path);
  }
  for (const git::FileStatus& f : status.Files) {
    if (f.Conflict || f.Untracked || f.Ignored || !f.IndexChanged()) continue;
    if (f.WorktreeChanged()) return true;
    if (f.Index == U'D' && untracked.contains(f.Path)) return true;
  }
  return false;
}

// The index against target's tree, in a form "apply --cached" takes back
// byte for byte whatever the user's diff settings: binary, full context, the
// usual prefixes, no renames, submodules shown.
base::Result<std::string> indexPatchAgainst(const base::Context& ctx, const git::Runner& runner,
                                            std::string_view target) {
  return runner.Output(
      ctx, {"diff", "--cached", "--binary", "--no-color", "--no-ext-diff", "--no-textconv",
            "--no-renames", "--ignore-submodules=none", "--unified=3", "--src-prefix=a/",
            "--dst-prefix=b/", "--end-of-options", std::string(target), "--"});
}

// The number of files a patch changes: one "diff --git" header each.
int64_t patchFiles(std::string_view patch) {
  int64_t n = patch.starts_with("diff --git ") ? 1 : 0;
  for (size_t at = patch.find("\ndiff --git "); at != std::string_view::npos;
       at = patch.find("\ndiff --git ", at + 1)) {
    ++n;
  }
  return n;
}

}  // namespace

base::Result<SnapshotStore::WorktreeSnapshot> snapshotIndexBeforeReset(const base::Context& ctx,
                                                                       SnapshotStore& store,
                                                                       repoState& st,
                                                                       std::string_view repoID,
                                                                       std::string_view target) {
  auto status = git::ReadStatus(st.runner, ctx);
  if (!status) return base::Fail(classify(ctx, kResetOp, status.error()));
  if (!indexHoldsUnsavedVersion(*status)) return SnapshotStore::WorktreeSnapshot{};
  // A target git cannot read fails here as the reset would, before anything
  // is saved.
  auto patch = indexPatchAgainst(ctx, st.runner, target);
  if (!patch) return base::Fail(classify(ctx, kResetOp, patch.error()));
  if (patch->empty()) return SnapshotStore::WorktreeSnapshot{};

  const base::Time now = base::Time::Now().UTC();
  const std::string id = std::to_string(now.UnixNano());
  if (auto err = store.ensureDir()) {
    return base::Fail(apperr::Wrap(GitSnapshot, "git.snapshot.mkdir", err));
  }
  auto dir = base::AbsPath(store.snapshotDir());
  if (!dir) return base::Fail(apperr::Wrap(GitSnapshot, "git.snapshot.mkdir", dir.error()));
  // The folder of a work-tree snapshot, with the index patch and no copies.
  const std::string folder = *dir + "/" + id + ".abort";
  if (::mkdir(folder.c_str(), 0700) != 0) {
    return base::Fail(
        apperr::Wrap(GitSnapshot, "git.snapshot.mkdir", base::SystemError(errno, "mkdir", folder)));
  }
  auto fail = [&](base::Err err) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return base::Fail(std::move(err));
  };
  if (auto err = base::WriteFileAtomic(folder + "/" + kIndexPatchName, *patch, 0600)) {
    return fail(apperr::Wrap(GitSnapshot, "git.snapshot.write", err));
  }
  const snapshotMeta meta{.ID = id,
                          .RepoID = std::string(repoID),
                          .Path = "larkspire: mixed reset " + std::string(target),
                          .Kind = model::snapshot_kind::Abort,
                          .Action = model::snapshot_action::ResetMixed,
                          .Data = folder,
                          .Expected = {},
                          .Overwrite = false,
                          .Files = patchFiles(*patch),
                          .CreatedAt = now};
  if (auto err = store.writeSnapshotMeta(meta)) return fail(err);
  return SnapshotStore::WorktreeSnapshot{
      .Snapshot = snapshotModel(meta, store.snapshotDir()), .Folder = folder, .Unsaved = {}};
}

}  // namespace larkspire::service
