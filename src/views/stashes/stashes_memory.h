#pragma once

// The stash list's share of a remembered repository.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/history.h"
#include "model/stash.h"

namespace larkspire::views {

struct StashesPart;

struct StashesMemory {
  std::vector<model::Stash> Stashes;
  bool Loaded = false;                   // Stashes was read for this repository
  std::vector<model::CommitFile> Files;  // the selected stash's files
  std::map<std::string, int64_t> Counts;
  int Selected = -1;
  std::string Search;
};

// Registers the share with the window's repository memory, and loads the
// list when a repository is shown without it.
void registerStashesMemory(StashesPart& part);

}  // namespace larkspire::views
