#pragma once

// Rewriting commits of the current branch (reword, squash, split) and the
// journal of such rewrites.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/rewrite.h"

namespace larkspire::service {

class RewritesAPI {
 public:
  virtual ~RewritesAPI() = default;

  // Both return a commit's hash as it was before the rewrite.
  virtual base::Result<std::string> RewordCommit(const base::Context& ctx, std::string_view id,
                                                 std::string_view commit,
                                                 std::string_view message) = 0;
  // commits oldest first and contiguous, folded into the oldest.
  virtual base::Result<std::string> SquashCommits(const base::Context& ctx, std::string_view id,
                                                  const std::vector<std::string>& commits) = 0;
  // Err set on failure, with how far the split got (it was rolled back).
  virtual model::SplitResult SplitHeadCommit(const base::Context& ctx, std::string_view id,
                                             const model::SplitPlan& plan) = 0;
  // The journal of rewrites, newest first.
  virtual base::Result<std::vector<model::Rewrite>> Rewrites(const base::Context& ctx,
                                                             std::string_view id) = 0;
  virtual base::Result<model::RangeDiff> RangeDiffFor(const base::Context& ctx, std::string_view id,
                                                      int64_t rewriteID) = 0;
  virtual base::Err DeleteRewrite(const base::Context& ctx, std::string_view id,
                                  int64_t rewriteID) = 0;
};

}  // namespace larkspire::service
