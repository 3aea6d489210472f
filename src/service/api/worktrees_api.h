#pragma once

// Linked worktrees and sparse checkout: which work folders a repository
// has and what each holds.

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/admin.h"

namespace larkspire::service {

class WorktreesAPI {
 public:
  virtual ~WorktreesAPI() = default;

  virtual base::Result<std::vector<model::WorktreeInfo>> Worktrees(const base::Context& ctx,
                                                                   std::string_view id) = 0;
  // One change: prune, unlock, lock, move, remove or add.
  virtual base::Err Worktree(const base::Context& ctx, const model::WorktreeRequest& req) = 0;
  // Mends the links of a worktree whose folder was moved to path.
  virtual base::Err RepairWorktree(const base::Context& ctx, std::string_view id,
                                   std::string_view path) = 0;

  virtual base::Result<model::SparseCheckout> SparseCheckout(const base::Context& ctx,
                                                             std::string_view id) = 0;
  // Sets the patterns (cleaned), switching sparse checkout on; returns the
  // state set.
  virtual base::Result<model::SparseCheckout> SetSparseCheckout(
      const base::Context& ctx, std::string_view id, const std::vector<std::string>& patterns,
      bool cone) = 0;
  virtual base::Err DisableSparseCheckout(const base::Context& ctx, std::string_view id) = 0;
};

}  // namespace larkspire::service
