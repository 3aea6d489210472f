#pragma once

// The change list's, the diff's and the commit bar's share of a remembered
// repository.

#include <set>
#include <string>
#include <vector>

#include "base/time.h"
#include "model/diff.h"
#include "views/workbench/change_rows.h"

namespace larkspire::views {

struct WorkbenchPart;

struct WorkbenchMemory {
  int Selected = -1;
  std::string Search;
  std::set<std::string> Collapsed;
  model::Diff Diff;
  bool DiffStaged = false;
  bool DiffIgnoreWS = false;  // the diff was loaded with whitespace changes hidden
  // The change list's rows of the status scanned at RowsAt, made ready for
  // the list off the main thread after the switch away; not ready when the
  // switch back came first.
  preparedChangeRows Rows;
  base::Time RowsAt;
  // The commit bar's recent messages, when they were read: they are read
  // once per repository, and the way back offers them without a new read.
  std::vector<std::string> RecentMessages;
  bool RecentMessagesRead = false;
};

// Registers the share with the window's repository memory.
void registerWorkbenchMemory(WorkbenchPart& part);

}  // namespace larkspire::views
