#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <string_view>

namespace larkspire::views::lfs {

struct ConfirmLFSUnlock {
  static constexpr std::string_view kind = "lfs-unlock";
};
struct ConfirmLFSUnlockForce {
  static constexpr std::string_view kind = "lfs-unlock-force";
};

}  // namespace larkspire::views::lfs
