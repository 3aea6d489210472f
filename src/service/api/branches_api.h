#pragma once

// Listing, creating, renaming, switching and deleting local branches.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/branch.h"

namespace larkspire::service {

class BranchesAPI {
 public:
  virtual ~BranchesAPI() = default;

  virtual base::Result<std::vector<model::Branch>> Branches(const base::Context& ctx,
                                                            std::string_view id) = 0;
  // The number of commits reachable from revision.
  virtual base::Result<int64_t> BranchCount(const base::Context& ctx, std::string_view id,
                                            std::string_view revision) = 0;
  // Deletes, renames, creates or switches to a branch.
  virtual base::Err Branch(const base::Context& ctx, const model::BranchRequest& req) = 0;

  // Deletes the local branches merged into HEAD but the current one.
  virtual base::Result<std::vector<std::string>> DeleteMergedBranches(const base::Context& ctx,
                                                                      std::string_view id) = 0;
};

}  // namespace larkspire::service
