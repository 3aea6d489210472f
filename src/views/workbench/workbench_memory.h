#pragma once

// The change list's, the diff's and the commit bar's share of a remembered
// repository.

#include <set>
#include <string>
#include <vector>

#include "base/time.h"
#include "model/diff.h"
#include "views/workbench/change_rows.h"
#include "views/workbench/recent_messages.h"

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
  // The commit bar's recent messages, when they were read: the way back
  // offers them without reading them again.
  std::vector<std::string> RecentMessages;
  bool RecentMessagesRead = false;
  recentMessagesEnd RecentMessagesEnd;
};

// Registers the share with the window's repository memory.
void registerWorkbenchMemory(WorkbenchPart& part);

}  // namespace larkspire::views
