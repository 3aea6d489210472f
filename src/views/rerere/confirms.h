#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <string>
#include <string_view>

namespace larkspire::views::rerere {

struct ConfirmRerereForget {
  static constexpr std::string_view kind = "rerere-forget";
  std::string path{};  // the file whose recorded resolution goes
};

}  // namespace larkspire::views::rerere
