#pragma once

// The change list's and the diff's share of a remembered repository.

#include <set>
#include <string>

#include "model/diff.h"

namespace larkspire::views {

struct WorkbenchPart;

struct WorkbenchMemory {
  int Selected = -1;
  std::string Search;
  std::set<std::string> Collapsed;
  model::Diff Diff;
  bool DiffStaged = false;
  bool DiffIgnoreWS = false;  // the diff was loaded with whitespace changes hidden
};

// Registers the share with the window's repository memory.
void registerWorkbenchMemory(WorkbenchPart& part);

}  // namespace larkspire::views
