#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/staging.h"

namespace larkspire::views::stashes {

struct ConfirmDropStash {
  static constexpr std::string_view kind = "drop-stash";
  std::string stash{};
};
struct ConfirmDropStashes {
  static constexpr std::string_view kind = "drop-stashes";
  std::vector<std::string> names{};
};
struct ConfirmRestoreStashHunks {
  static constexpr std::string_view kind = "restore-stash-hunks";
  // The hunks of the stash's diff of path to restore, checked against the
  // diff's fingerprint.
  std::string stash{};
  std::string path{};
  std::vector<model::DiffOp> ops{};
  std::string expected{};
  int64_t hunks = 0;
  int64_t files = 0;
};
struct ConfirmStashBranch {
  static constexpr std::string_view kind = "stash-branch";
  std::string stash{};   // the ref the branch starts from
  std::string branch{};  // the name typed
};

}  // namespace larkspire::views::stashes
