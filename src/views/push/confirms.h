#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <string_view>

namespace larkspire::views::push {

struct ConfirmForcePush {
  static constexpr std::string_view kind = "force-push";
};
struct ConfirmPushTracked {
  static constexpr std::string_view kind = "push-tracked";
};
struct ConfirmPushUpstream {
  static constexpr std::string_view kind = "push-upstream";
};

}  // namespace larkspire::views::push
