#pragma once

// The metadata record of one recovery snapshot, stored as "<id>.json" in the
// snapshot folder.

#include <cstdint>
#include <string>

#include "base/time.h"

namespace larkspire::service {

struct snapshotMeta {
  std::string ID;
  std::string RepoID;
  std::string Path;
  std::string Kind;
  std::string Action;
  std::string Data;
  std::string Expected;
  bool Overwrite = false;
  int64_t Files = 0;
  base::Time CreatedAt;
};

}  // namespace larkspire::service
