/*
 * Data of the branch deletions that wait for confirmation: each struct's type selects its dialog
 * texts and its action in branches_register.cpp, and its fields carry what that action passes on
 * to be deleted.
 */
#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <string>
#include <string_view>
#include <vector>

namespace larkspire::views::branches {

struct ConfirmDeleteBranch {
  static constexpr std::string_view kind = "delete-branch";
  std::string branch{};
};
// The local and remote names are separate because they can differ, as when "topic" tracks
// "old-topic" on "origin".
struct ConfirmDeleteBranchAndRemote {
  static constexpr std::string_view kind = "delete-branch-and-remote";
  std::string branch{};
  std::string remote{};
  std::string remoteBranch{};  // the branch on the remote
};
struct ConfirmDeleteBranches {
  static constexpr std::string_view kind = "delete-branches";
  std::vector<std::string> names{};
};
struct ConfirmDeleteRemoteBranch {
  static constexpr std::string_view kind = "delete-remote-branch";
  std::string remote{};
  std::string branch{};
};
struct ConfirmDeleteRemoteBranches {
  static constexpr std::string_view kind = "delete-remote-branches";
  std::vector<std::string> names{};
};

}  // namespace larkspire::views::branches
