// Discarding several whole files at once: one work-tree snapshot of them all
// first, then a journal on disk while the files are discarded one by one, and
// an outcome for every path.

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>
#include <unordered_map>

#include "apperr/error.h"
#include "git/status.h"
#include "service/core/classify.h"
#include "service/core/patch_plan.h"
#include "service/recovery/recovery.h"
#include "service/recovery/worktree_fs.h"
#include "service/recovery/worktree_snapshot.h"

namespace larkspire::service {
namespace {

// Whether the work-tree entry rel still holds what the batch snapshot saved
// of it in tree: the same bytes (or link target), or still nothing when the
// snapshot saved nothing because the entry was absent (no tree: nothing was
// saved at all).
base::Result<bool> stillAsSaved(const std::string& root, const std::string& tree,
                                const std::string& rel) {
  const std::string saved =
      tree.empty() ? std::string(kAbsentState) : TRY(worktreeEntryState(tree, rel));
  const std::string now = TRY(worktreeEntryState(root, rel));
  return saved == now;
}

// The number of copies a work-tree snapshot holds now, written back to its
// metadata after copies were dropped; a failure to rewrite it is harmless.
int64_t recountFiles(SnapshotStore& store, const SnapshotStore::WorktreeSnapshot& snap) {
  const auto files = static_cast<int64_t>(
      snapshotTreePaths(abortTreeFolder(snap.Folder), std::numeric_limits<size_t>::max()).size());
  if (auto meta = store.readSnapshot(snap.Snapshot.ID)) {
    meta->Files = files;
    (void)store.writeSnapshotMeta(*meta);
  }
  return files;
}

}  // namespace

model::BatchDiscardResult Recovery::BatchDiscard(const base::Context& ctx, std::string_view id,
                                                 const std::vector<std::string>& paths) {
  auto found = state(id);
  if (!found) return {{}, {}, found.error()};
  repoState& st = **found;
  auto status = git::ReadStatus(st.runner, ctx);
  if (!status) return {{}, {}, classify(ctx, "git.batch.status", status.error())};

  model::BatchOutcome out;
  out.RepoID = std::string(id);
  out.Action = model::batch_action::Discard;
  std::unordered_map<std::string_view, const git::FileStatus*> listed;
  for (const git::FileStatus& f : status->Files) listed.emplace(f.Path, &f);

  std::vector<std::string> chosen;
  for (const std::string& path : uniquePaths(paths)) {
    auto skip = [&](const std::string& code) {
      out.Skipped.push_back(path);
      out.SkipReasons[path] = code;
    };
    auto it = listed.find(path);
    if (it == listed.end()) {
      skip(presentInWorktree(st, path) ? model::skip_reason::Nothing : model::skip_reason::Missing);
    } else if (it->second->Conflict) {
      skip(model::skip_reason::Conflict);
    } else if (it->second->Untracked || it->second->IndexChanged() ||
               it->second->WorktreeChanged()) {
      chosen.push_back(path);
    } else {
      skip(model::skip_reason::Nothing);
    }
  }
  if (chosen.empty()) return {std::move(out), {}, nullptr};

  auto snap = snapshots_->snapshotWorktreeMode(
      ctx, st, id, fmt::format("larkspire: discard {} files", chosen.size()),
      model::snapshot_action::DiscardBatch, chosen, false);
  if (!snap) return {std::move(out), {}, snap.error()};
  // Only files deleted from the work tree leave nothing to save: each comes
  // back from the index, and nothing of the work tree is lost.
  const bool nothingToSave = std::ranges::none_of(
      chosen, [&](const std::string& path) { return presentInWorktree(st, path); });
  if (snap->Snapshot.ID.empty() && !nothingToSave) {
    return {std::move(out),
            {},
            apperr::New(apperr::codes::GitSnapshot, "git.discard.batch",
                        "could not snapshot the batch")};
  }
  auto journal = journal_->startBatchJournal(id, chosen);
  if (!journal) {
    snapshots_->removeWorktreeSnapshot(*snap);
    return {std::move(out), {}, journal.error()};
  }

  // The batch snapshot covers every path; each discard locks on its own, so
  // a path is checked against its saved copy under that lock: an edit saved
  // since the snapshot is never discarded unsaved.
  const std::string tree = snap->Folder.empty() ? "" : abortTreeFolder(snap->Folder);
  bool dropped = false;
  for (const std::string& path : chosen) {
    bool changed = false;
    auto done = discardPath(ctx, id, path, false, [&]() -> base::Err {
      auto same = stillAsSaved(st.repo.Root, tree, path);
      if (!same) return apperr::Wrap(apperr::codes::GitSnapshot, "git.discard.batch", same.error());
      if (*same) return nullptr;
      changed = true;
      return apperr::New(apperr::codes::GitRestore, "git.discard.batch",
                         "the file changed since the snapshot was taken");
    });
    if (changed) {
      out.Skipped.push_back(path);
      out.SkipReasons[path] = model::skip_reason::Changed;
      journal_->updateBatchJournal(*journal, path, model::batch_status::Skipped);
      // The undo must not put the older copy over the newer edit.
      dropped = forgetAbortSnapshotPath(snap->Folder, path) || dropped;
      continue;
    }
    if (done) {
      out.Succeeded.push_back(path);
      journal_->updateBatchJournal(*journal, path, model::batch_status::Succeeded);
      continue;
    }
    out.Failed.push_back(path);
    out.FailureReasons[path] = failureReason(done.error());
    if (apperr::Is(classify(ctx, "git.batch.discard", done.error()), apperr::codes::GitLocked)) {
      out.Locked = true;
    }
    journal_->updateBatchJournal(*journal, path, model::batch_status::Failed);
  }
  (void)journal_->ClearBatchJournal(id);
  if (dropped) snap->Snapshot.Files = recountFiles(*snapshots_, *snap);
  snapshots_->recordAbortSnapshotState(st.repo.Root, snap->Folder);
  if (snap->Snapshot.ID.empty()) return {std::move(out), {}, nullptr};
  return {std::move(out), {snap->Snapshot}, nullptr};
}

}  // namespace larkspire::service
