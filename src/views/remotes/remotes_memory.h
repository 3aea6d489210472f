#pragma once

// The remote list's share of a remembered repository.

#include <vector>

#include "model/remote.h"

namespace larkspire::views {

struct RemotesPart;

struct RemotesMemory {
  std::vector<model::Remote> List;
};

// Registers the share with the window's repository memory, and loads the
// list when a repository is shown without it.
void registerRemotesMemory(RemotesPart& part);

}  // namespace larkspire::views
