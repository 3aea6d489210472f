#pragma once

// What the other parts of a window ask of the worktrees.

#include <string>

namespace larkspire::views::worktrees {

// The worktrees are read again.
struct Reload {};
// The worktrees dialog opens.
struct Open {};
// A new worktree's form, starting at startPoint.
struct AtCommit {
  std::string startPoint{};
};
// A worktree's folder, opened as a repository tab.
struct OpenTab {
  std::string folder{};
};

}  // namespace larkspire::views::worktrees
