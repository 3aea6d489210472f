#pragma once

// The recovery operations over open repositories: discards of files, hunks
// and lines behind a snapshot, batch discards with their journal, restoring a
// snapshot, and clearing stale lock files.

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/repo.h"
#include "model/snapshot.h"
#include "model/staging.h"
#include "service/core/operation_group.h"
#include "service/recovery/batch_journal.h"
#include "service/recovery/snapshot_store.h"

namespace larkspire::service {

class Recovery : public OperationGroup {
 public:
  Recovery(const Env& env, std::shared_ptr<SnapshotStore> snapshots,
           std::shared_ptr<BatchJournalStore> journal);

  SnapshotStore& snapshots() { return *snapshots_; }
  BatchJournalStore& journal() { return *journal_; }

  // Undoes one snapshot of the repository and removes it.
  base::Err Restore(const base::Context& ctx, std::string_view repoID, std::string_view snapshotID);

  // The lock files of the Git folder, sorted by relative path.
  base::Result<std::vector<model::GitLock>> Locks(const base::Context& ctx, std::string_view id);
  // Removes them, waiting first for the repository's own changing operation.
  // The removed ones come back also with an error.
  model::ClearedLocks ClearLocks(const base::Context& ctx, std::string_view id);

  // Discards whole files after one snapshot of them all, with an outcome per
  // path and a journal on disk while the loop runs.
  model::BatchDiscardResult BatchDiscard(const base::Context& ctx, std::string_view id,
                                         const std::vector<std::string>& paths);

  // Each saves a snapshot first and returns it.
  base::Result<model::Snapshot> Discard(const base::Context& ctx, std::string_view id,
                                        std::string_view path);
  base::Result<model::Snapshot> DiscardHunk(const base::Context& ctx, std::string_view id,
                                            std::string_view path, int64_t hunk,
                                            std::string_view expected);
  base::Result<model::Snapshot> DiscardLines(const base::Context& ctx, std::string_view id,
                                             std::string_view path, int64_t hunk,
                                             const std::vector<int64_t>& lines,
                                             std::string_view expected);
  base::Result<model::Snapshot> DiscardPlan(const base::Context& ctx, std::string_view id,
                                            std::string_view path,
                                            const std::vector<model::DiffOp>& ops,
                                            std::string_view expected);
  // Discards every change of one path under the write lock; with snapshot
  // false nothing is saved and the zero Snapshot comes back. guard, when
  // given, runs under the lock before anything is read or changed; its
  // failure stops the discard and is returned.
  base::Result<model::Snapshot> discardPath(const base::Context& ctx, std::string_view id,
                                            std::string_view path, bool snapshot,
                                            const std::function<base::Err()>& guard = {});

  // The number of context lines of the diffs a discard is cut from.
  int64_t diffContext() const { return settings().Git.DiffContext; }

 private:
  const std::shared_ptr<SnapshotStore> snapshots_;
  const std::shared_ptr<BatchJournalStore> journal_;
};

}  // namespace larkspire::service
