#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <string>
#include <string_view>
#include <vector>

namespace larkspire::views::workspace {

struct ConfirmWorkspaceBulkPull {
  static constexpr std::string_view kind = "workspace-bulk-pull";
  std::vector<std::string> paths{};  // the repositories to pull, the page's
};

}  // namespace larkspire::views::workspace
