#pragma once

// Stashes whole or in part, and restoring files, hunks and lines from a
// stash or a commit.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/diff.h"
#include "model/history.h"
#include "model/snapshot.h"
#include "model/stash.h"
#include "model/stash_selection.h"

namespace larkspire::service {

class StashesAPI {
 public:
  virtual ~StashesAPI() = default;

  virtual base::Result<std::vector<model::Stash>> Stashes(const base::Context& ctx,
                                                          std::string_view id) = 0;
  virtual base::Result<std::vector<model::CommitFile>> StashFiles(const base::Context& ctx,
                                                                  std::string_view id,
                                                                  std::string_view ref) = 0;
  virtual base::Result<int64_t> StashFileCount(const base::Context& ctx, std::string_view id,
                                               std::string_view ref) = 0;
  virtual base::Err StashBranch(const base::Context& ctx, std::string_view id, std::string_view ref,
                                std::string_view branch) = 0;
  // Creates, drops (after a snapshot), applies or pops an entry.
  virtual base::Err Stash(const base::Context& ctx, const model::StashRequest& req) = 0;

  // Stashes only the chosen files, hunks and lines of the unstaged changes,
  // after a snapshot; a failure puts everything back.
  virtual base::Result<model::StashSelectionResult> StashSelection(
      const base::Context& ctx, std::string_view id, const model::StashSelectionRequest& req) = 0;
  // One path of a stash against its base, with a fingerprint; reads only.
  virtual base::Result<model::Diff> StashDiff(const base::Context& ctx, std::string_view id,
                                              std::string_view ref, std::string_view path) = 0;
  // Chosen files, hunks and lines of a stash into the work tree, after a
  // snapshot; Err set on failure, with what was done.
  virtual model::RestoreStashSelectionResult RestoreStashSelection(
      const base::Context& ctx, std::string_view id, std::string_view ref,
      const model::RestoreStashSelectionRequest& req) = 0;
  // Whole files of a stash into the work tree; one snapshot per file saved.
  virtual base::Result<std::vector<model::Snapshot>> RestoreStashPaths(
      const base::Context& ctx, std::string_view id, std::string_view ref,
      const std::vector<std::string>& paths) = 0;
  // One whole file of a stash or of a commit; the snapshot of the file it
  // replaced (empty when there was none).
  virtual base::Result<model::Snapshot> RestoreStashPath(const base::Context& ctx,
                                                         std::string_view id, std::string_view ref,
                                                         std::string_view path) = 0;
  virtual base::Result<model::Snapshot> RestoreRevisionPath(const base::Context& ctx,
                                                            std::string_view id,
                                                            std::string_view revision,
                                                            std::string_view path) = 0;
};

}  // namespace larkspire::service
