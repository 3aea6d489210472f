#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <string>
#include <string_view>
#include <vector>

namespace larkspire::views::worktrees {

struct ConfirmRemoveWorktree {
  static constexpr std::string_view kind = "remove-worktree";
  std::string path{};
};
struct ConfirmRemoveWorktrees {
  static constexpr std::string_view kind = "remove-worktrees";
  std::vector<std::string> names{};
};

}  // namespace larkspire::views::worktrees
