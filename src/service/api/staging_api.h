#pragma once

// Moving changes into and out of the index.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/staging.h"

namespace larkspire::service {

using model::BatchProgress;

class StagingAPI {
 public:
  virtual ~StagingAPI() = default;

  // A whole file, one hunk, or chosen lines of a hunk, into or out of the
  // index.
  virtual base::Err Stage(const base::Context& ctx, const model::StageRequest& req) = 0;
  // Several hunk and line picks of one file as one patch.
  virtual base::Err StagePlan(const base::Context& ctx, const model::StagePlanRequest& req) = 0;
  // Whole files with an outcome per path, in a few commands of many paths
  // each; the error only when the batch could not run or was cancelled
  // (between two commands: one that started runs to its end, so the index
  // is never left locked).
  virtual model::BatchResult BatchStage(const base::Context& ctx, std::string_view id,
                                        const std::vector<std::string>& paths, bool unstage,
                                        const BatchProgress& progress = {},
                                        const model::SeenStatus* seen = nullptr) = 0;
};

}  // namespace larkspire::service
