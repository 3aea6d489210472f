/*
 * Role of the Git service that Services::Merges() hands to screens: the whole service seen through
 * this interface, or the object given to SetRole. The calls that change the repository report only
 * an Err; ResetsAPI continues, skips or aborts an operation still in progress.
 */
#pragma once

// Bringing other commits onto the current branch: merge, rebase,
// cherry-pick and revert.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/branch.h"
#include "model/staging.h"

namespace larkspire::service {

class MergesAPI {
 public:
  virtual ~MergesAPI() = default;

  virtual base::Err Merge(const base::Context& ctx, std::string_view id,
                          std::string_view revision) = 0;
  virtual base::Err MergeInto(const base::Context& ctx, std::string_view id,
                              std::string_view branch, const model::MergeOptions& opts) = 0;
  // What merging branch into the current branch would give; changes nothing.
  virtual base::Result<model::MergePreview> PreviewMerge(const base::Context& ctx,
                                                         std::string_view id,
                                                         std::string_view branch) = 0;
  // Replayed commits get new hashes, so a hash kept from before the call may no longer be on the
  // branch.
  virtual base::Err Rebase(const base::Context& ctx, std::string_view id,
                           std::string_view upstream) = 0;
  virtual base::Err CherryPick(const base::Context& ctx, std::string_view id,
                               std::string_view commit) = 0;
  virtual base::Err CherryPickMany(const base::Context& ctx, std::string_view id,
                                   const std::vector<std::string>& commits) = 0;
  virtual base::Err Revert(const base::Context& ctx, std::string_view id,
                           std::string_view commit) = 0;
  virtual base::Err RevertMany(const base::Context& ctx, std::string_view id,
                               const std::vector<std::string>& commits) = 0;
  // A merge commit has several parents, so git must be told which one to measure the undone
  // changes against. In git's own numbering, which starts at 1, parent 1 is the branch the merge
  // was made on.
  virtual base::Err RevertMerge(const base::Context& ctx, std::string_view id,
                                std::string_view commit, int64_t parent) = 0;
};

}  // namespace larkspire::service
