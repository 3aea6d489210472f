#pragma once

// Staging helpers of the working-tree operations.

#include <string>
#include <vector>

#include "base/context.h"
#include "model/staging.h"
#include "service/core/patch_plan.h"

namespace larkspire::service {}  // namespace larkspire::service
