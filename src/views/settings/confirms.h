#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <string_view>

namespace larkspire::views::settings {

struct ConfirmClearNotes {
  static constexpr std::string_view kind = "clear-notes";
};
struct ConfirmDeleteAIProfile {
  static constexpr std::string_view kind = "delete-ai-profile";
};
struct ConfirmResetSettings {
  static constexpr std::string_view kind = "reset-settings";
};

}  // namespace larkspire::views::settings
