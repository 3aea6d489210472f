#pragma once

// The worktree list's share of a remembered repository.

#include <vector>

#include "model/admin.h"

namespace larkspire::views {

struct WorktreesPart;

struct WorktreesMemory {
  std::vector<model::WorktreeInfo> List;
};

// Registers the share with the window's repository memory, and loads the
// list when a repository is shown without it.
void registerWorktreesMemory(WorktreesPart& part);

}  // namespace larkspire::views
