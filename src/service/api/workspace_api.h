#pragma once

// What the workspace page asks about several repositories at once, each read
// with a runner of its own and without opening it in the window: the
// overview, the recent activity, a code search and a bulk fetch or pull. A
// repository that fails is reported in the result; the call as a whole fails
// only when it is cancelled or no Git executable is found.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/workspace.h"

namespace larkspire::service {

class WorkspaceAPI {
 public:
  virtual ~WorkspaceAPI() = default;

  // One row per repository path (cleaned, without repeats, at most limit),
  // in that order.
  virtual base::Result<std::vector<model::WorkspaceRepo>> WorkspaceOverview(
      const base::Context& ctx, const std::vector<std::string>& paths, int64_t limit) = 0;
  // The newest commits of the repositories that match query, newest first,
  // at most limit.
  virtual base::Result<model::WorkspaceActivity> WorkspaceActivity(
      const base::Context& ctx, const std::vector<std::string>& paths, std::string_view query,
      int64_t limit) = 0;
  // The tracked content of the repositories that matches query.
  virtual base::Result<model::WorkspaceCodeSearch> WorkspaceCodeSearch(
      const base::Context& ctx, const std::vector<std::string>& paths, std::string_view query,
      const model::WorkspaceCodeSearchOptions& opts) = 0;
  // Fetches, or pulls fast-forward only, each repository (op "fetch" or
  // "pull"); the report is filled as far as the run went.
  virtual model::BulkSyncOutcome BulkSync(const base::Context& ctx,
                                          const std::vector<std::string>& paths,
                                          std::string_view op) = 0;
};

}  // namespace larkspire::service
