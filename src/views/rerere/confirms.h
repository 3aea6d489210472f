#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <string_view>

namespace larkspire::views::rerere {

struct ConfirmRerereForget {
  static constexpr std::string_view kind = "rerere-forget";
};

}  // namespace larkspire::views::rerere
