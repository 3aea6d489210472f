#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <string>
#include <string_view>

namespace larkspire::views::patches {

struct ConfirmApplyClipboardPatch {
  static constexpr std::string_view kind = "apply-clipboard-patch";
  std::string text{};  // the clipboard's, untrimmed
};
struct ConfirmApplyMailbox {
  static constexpr std::string_view kind = "apply-mailbox";
  std::string path{};  // the mailbox file
};

}  // namespace larkspire::views::patches
