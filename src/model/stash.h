#pragma once

// Stash entries and stash actions.

#include <string>
#include <vector>

#include "base/time.h"

namespace larkspire::model {

// One stash entry.
struct Stash {
  std::string Ref;  // the stash selector as Git prints it
  std::string Message;
  base::Time Time;  // when the stash was made
};

// One stash action. With an empty Ref a stash is made from Message,
// IncludeUntracked, StagedOnly and Paths; with a Ref, Drop drops it (after a
// recovery snapshot), else it is applied, and popped when Pop.
struct StashRequest {
  std::string RepoID;
  std::string Ref;  // the stash to apply, pop or drop
  std::string Message;
  bool IncludeUntracked = false;
  bool StagedOnly = false;
  std::vector<std::string> Paths;  // limit a new stash to these paths (literal, empty ones dropped)
  bool RestoreIndex = false;       // restore the stash's index when applying
  bool Pop = false;
  bool Drop = false;
};

}  // namespace larkspire::model
