#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <string_view>

namespace larkspire::views::patches {

struct ConfirmApplyClipboardPatch {
  static constexpr std::string_view kind = "apply-clipboard-patch";
};
struct ConfirmApplyMailbox {
  static constexpr std::string_view kind = "apply-mailbox";
};

}  // namespace larkspire::views::patches
