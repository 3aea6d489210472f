#pragma once

// Staging helpers of the working-tree operations.

#include <string>
#include <vector>

#include "base/context.h"
#include "model/staging.h"
#include "service/core/patch_plan.h"

namespace larkspire::service {

// Stages (git add -A) or unstages each chosen path with its own command and
// files it under Succeeded or Failed; Locked is set when a failure was the
// index lock. The outcome so far is completed and returned.
model::BatchOutcome batchStagePerPath(const base::Context& ctx, repoState& st,
                                      const std::vector<std::string>& chosen, bool unstage,
                                      model::BatchOutcome outcome);

}  // namespace larkspire::service
