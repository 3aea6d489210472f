#pragma once

// What the tests read of a pending reset's confirmation.

#include <string>

#include "views/framework/framework_part.h"
#include "views/recovery/confirms.h"

namespace larkspire::views {

// The commit the pending reset (the reflog's soft reset, the history's mixed
// or hard reset) names; empty when none is pending.
inline std::string pendingResetCommit(const FrameworkPart& fw) {
  if (const auto* c = fw.confirming<recovery::ConfirmReflogSoftReset>()) return c->commit;
  if (const auto* c = fw.confirming<recovery::ConfirmHistoryMixedReset>()) return c->commit;
  if (const auto* c = fw.confirming<recovery::ConfirmHistoryHardReset>()) return c->commit;
  return {};
}

}  // namespace larkspire::views
