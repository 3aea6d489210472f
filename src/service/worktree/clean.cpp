// Cleaning untracked files behind a work-tree snapshot: exactly the files the
// snapshot copied are removed, so nothing goes without a copy.

#include <mutex>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "git/status.h"
#include "service/core/classify.h"
#include "service/core/patch_plan.h"
#include "service/core/repo_state.h"
#include "service/worktree/working_tree.h"

namespace larkspire::service {
namespace {

constexpr const char* kCleanOp = "git.clean";

// The work-tree paths a snapshot holds copies of.
std::vector<std::string> copiedPaths(const std::string& folder) {
  std::vector<std::string> out;
  if (folder.empty()) return out;
  (void)walkSnapshotEntries(
      abortTreeFolder(folder),
      [&](const std::string& rel, const std::string&) {
        out.push_back(rel);
        return true;
      },
      /*stopOnError=*/false);
  return out;
}

}  // namespace

model::CleanResult WorkingTree::CleanUntracked(const base::Context& ctx, std::string_view id) {
  model::CleanResult out;
  auto st = state(id);
  out.Err = st ? cleanUntracked(ctx, **st, id, out) : st.error();
  return out;
}

base::Err WorkingTree::cleanUntracked(const base::Context& ctx, repoState& st, std::string_view id,
                                      model::CleanResult& out) {
  std::lock_guard lock(st.write);
  auto status = git::ReadStatus(st.runner, ctx);
  if (!status) return classify(ctx, kCleanOp, status.error());
  std::vector<std::string> untracked;
  for (const git::FileStatus& f : status->Files) {
    if (f.Untracked && !f.Path.empty()) untracked.push_back(f.Path);
  }
  if (untracked.empty()) return nullptr;

  const SnapshotStore::WorktreeSnapshot snap = TRY(
      snapshots_->snapshotWorktreeMode(ctx, st, id, model::snapshot_action::CleanUntracked,
                                       model::snapshot_action::CleanUntracked, untracked, false));
  if (snap.Snapshot.ID.empty()) {
    return apperr::New(apperr::codes::GitSnapshot, kCleanOp,
                       "untracked files could not be snapshotted");
  }
  // Only what was copied goes: a file that appeared after the status read,
  // or that could not be copied, stays where it is.
  const std::vector<std::string> copied = copiedPaths(snap.Folder);
  out.Snapshot = snap.Snapshot;
  if (auto err = runOverPaths(ctx, st.runner, {"clean", "-f", "-d"}, copied)) {
    snapshots_->recordAbortSnapshotState(st.repo.Root, snap.Folder);
    return classify(ctx, kCleanOp, err);
  }
  // The removed files' absence is their after-state: a file made at one of
  // those paths later is not overwritten by a restore.
  snapshots_->recordAbortSnapshotState(st.repo.Root, snap.Folder);
  out.Removed = static_cast<int64_t>(copied.size());
  logger().Info("untracked files cleaned", "files", out.Removed, "snapshot", out.Snapshot.ID);
  return nullptr;
}

}  // namespace larkspire::service
