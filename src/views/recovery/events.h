#pragma once

// What the recovery screens tell the others (views/framework/events.h).

#include <string>
#include <vector>

namespace larkspire::views::recovery {

// The snapshots of these IDs were restored: a notice offering to restore
// one of them again is done.
struct SnapshotsRestored {
  std::vector<std::string> ids;
};

}  // namespace larkspire::views::recovery
