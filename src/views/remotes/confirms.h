#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <string>
#include <string_view>

namespace larkspire::views::remotes {

struct ConfirmDeleteRemote {
  static constexpr std::string_view kind = "delete-remote";
  std::string remote{};
};

}  // namespace larkspire::views::remotes
