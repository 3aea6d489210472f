#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <string>
#include <string_view>

namespace larkspire::views::files {

struct ConfirmDeleteFiles {
  static constexpr std::string_view kind = "delete-files";
  std::string path{};
};

}  // namespace larkspire::views::files
