#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <string_view>

namespace larkspire::views::gitconfig {

struct ConfirmApplySparse {
  static constexpr std::string_view kind = "apply-sparse";
};
struct ConfirmDisableSparse {
  static constexpr std::string_view kind = "disable-sparse";
};

}  // namespace larkspire::views::gitconfig
