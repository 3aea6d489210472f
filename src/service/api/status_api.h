#pragma once

// The state of a repository's work tree and index.

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/status.h"

namespace larkspire::service {

class StatusAPI {
 public:
  virtual ~StatusAPI() = default;

  virtual base::Result<model::Worktree> Status(const base::Context& ctx, std::string_view id) = 0;
  // Fills line counts, binary, LFS and modification times into a copy of
  // changes; on an error the list comes back as it was given. Without
  // worktreeCounts a change that is only unstaged keeps its counts unread
  // (0): the staged ones are read, and every change is examined.
  virtual model::EnrichedChanges EnrichChangeStats(const base::Context& ctx, std::string_view id,
                                                   const std::vector<model::Change>& changes,
                                                   bool worktreeCounts = true) = 0;
  // Reads the staged line counts of paths right after they were staged, so
  // that the statistics pass after the next status read waits for this read
  // instead of running it again.
  virtual base::Err PrimeStagedCounts(const base::Context& ctx, std::string_view id,
                                      const std::vector<std::string>& paths) = 0;
};

}  // namespace larkspire::service
