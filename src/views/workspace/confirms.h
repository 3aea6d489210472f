#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <string_view>

namespace larkspire::views::workspace {

struct ConfirmWorkspaceBulkPull {
  static constexpr std::string_view kind = "workspace-bulk-pull";
};

}  // namespace larkspire::views::workspace
