#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <string>
#include <string_view>

namespace larkspire::views::operations {

struct ConfirmAbortOperation {
  static constexpr std::string_view kind = "abort-operation";
};
struct ConfirmInteractiveRebase {
  static constexpr std::string_view kind = "interactive-rebase";
  // Where the rebase starts: the base, or the root.
  std::string base{};
  bool root = false;
};
struct ConfirmStartBisect {
  static constexpr std::string_view kind = "start-bisect";
  std::string commit{};  // the bad revision the bisect starts from
};

}  // namespace larkspire::views::operations
