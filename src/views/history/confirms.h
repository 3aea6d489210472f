#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <string>
#include <string_view>
#include <vector>

namespace larkspire::views::history {

struct ConfirmCheckoutDetach {
  static constexpr std::string_view kind = "checkout-detach";
  std::string commit{};
};
struct ConfirmSquashCommits {
  static constexpr std::string_view kind = "squash-commits";
  std::vector<std::string> names{};  // the commits, oldest first
};
struct ConfirmUndoCommit {
  static constexpr std::string_view kind = "undo-commit";
  std::string commit{};   // the short hash shown
  std::string subject{};  // empty: the message names the commit alone
};

}  // namespace larkspire::views::history
