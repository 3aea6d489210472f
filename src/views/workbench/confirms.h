#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/repo.h"
#include "model/staging.h"

namespace larkspire::views::workbench {

struct ConfirmClearGitLocks {
  static constexpr std::string_view kind = "clear-git-locks";
  std::vector<model::GitLock> locks{};  // the lock files found, listed in the note
};
struct ConfirmCommitLFS {
  static constexpr std::string_view kind = "commit-lfs";
};
struct ConfirmDiscard {
  static constexpr std::string_view kind = "discard";
  std::string path{};                // one file
  std::vector<std::string> paths{};  // two or more, when set
};
struct ConfirmDiscardUnstaged {
  static constexpr std::string_view kind = "discard-unstaged";
  std::vector<std::string> paths{};
  int64_t conflicts = 0;  // the conflicted files it leaves out
};
struct ConfirmRestoreCommitFile {
  static constexpr std::string_view kind = "restore-commit-file";
  std::string commit{};
  std::string path{};
};
struct ConfirmRestoreStashFile {
  static constexpr std::string_view kind = "restore-stash-file";
  std::string stash{};
  std::string path{};
};
struct ConfirmRestoreStashFiles {
  static constexpr std::string_view kind = "restore-stash-files";
  std::string stash{};
  std::vector<std::string> paths{};
};
struct ConfirmSkipHooks {
  static constexpr std::string_view kind = "skip-hooks";
};
struct ConfirmStashSelection {
  static constexpr std::string_view kind = "stash-selection";
  // The hunks and lines of the shown diff of path to stash, checked against
  // the diff's fingerprint.
  std::string path{};
  std::vector<model::DiffOp> ops{};
  std::string expected{};
  std::string message{};  // the stash's message
  int64_t hunks = 0;
  int64_t files = 0;
};

}  // namespace larkspire::views::workbench
