#pragma once

// Throwing work-tree changes away, each after a snapshot: files, hunks
// and lines, batches with their journal, and untracked files.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/snapshot.h"
#include "model/staging.h"

namespace larkspire::service {

class DiscardsAPI {
 public:
  virtual ~DiscardsAPI() = default;

  // Each returns the snapshot saved first.
  virtual base::Result<model::Snapshot> Discard(const base::Context& ctx, std::string_view id,
                                                std::string_view path) = 0;
  virtual base::Result<model::Snapshot> DiscardHunk(const base::Context& ctx, std::string_view id,
                                                    std::string_view path, int64_t hunk,
                                                    std::string_view expected) = 0;
  virtual base::Result<model::Snapshot> DiscardLines(const base::Context& ctx, std::string_view id,
                                                     std::string_view path, int64_t hunk,
                                                     const std::vector<int64_t>& lines,
                                                     std::string_view expected) = 0;
  virtual base::Result<model::Snapshot> DiscardPlan(const base::Context& ctx, std::string_view id,
                                                    std::string_view path,
                                                    const std::vector<model::DiffOp>& ops,
                                                    std::string_view expected) = 0;

  // Discards whole files after one snapshot of them all.
  virtual model::BatchDiscardResult BatchDiscard(const base::Context& ctx, std::string_view id,
                                                 const std::vector<std::string>& paths) = 0;

  // The journal of a batch discard that did not finish, if any.
  virtual base::Result<model::PendingJournal> PendingBatch(std::string_view repoID) = 0;
  virtual base::Err ClearBatchJournal(std::string_view repoID) = 0;

  // Removes the untracked files after a snapshot of them; the snapshot comes
  // back also when the removal failed (Err set).
  virtual model::CleanResult CleanUntracked(const base::Context& ctx, std::string_view id) = 0;
};

}  // namespace larkspire::service
