#pragma once

// The branch list's share of a remembered repository.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/branch.h"
#include "model/history.h"
#include "model/repo_change.h"
#include "views/branches/branches_part.h"

namespace larkspire::views {

struct BranchesMemory {
  std::vector<model::Branch> Branches;
  bool Loaded = false;                          // Branches was read for this repository
  model::RepoChangeClock::time_point ReadAt{};  // when that read began
  int Selected = -1;
  std::string Search;
  std::vector<model::CommitInfo> Commits;    // the selected branch's recent commits
  int64_t Total = 0;                         // and its commit count
  std::optional<branchDetailKey> DetailFor;  // what both were read for
};

// Registers the share with the window's repository memory, and loads the
// list when a repository is shown without it.
void registerBranchesMemory(BranchesPart& part);

}  // namespace larkspire::views
