#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <string>
#include <string_view>

namespace larkspire::views::submodules {

struct ConfirmRemoveSubmodule {
  static constexpr std::string_view kind = "remove-submodule";
  std::string path{};
};

}  // namespace larkspire::views::submodules
