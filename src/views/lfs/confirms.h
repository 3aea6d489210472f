#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <string_view>

#include "model/admin.h"

namespace larkspire::views::lfs {

struct ConfirmLFSUnlock {
  static constexpr std::string_view kind = "lfs-unlock";
  model::LFSLock lock{};  // one's own
};
struct ConfirmLFSUnlockForce {
  static constexpr std::string_view kind = "lfs-unlock-force";
  model::LFSLock lock{};  // another's
};

}  // namespace larkspire::views::lfs
