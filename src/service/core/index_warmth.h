#pragma once

// Whether a status read should write the file facts it refreshes back into
// the index. Our reads never write the index, so after a build, a `touch` or
// a tool's checkout every later read compares the touched files by content
// until some other git writes it. The read that refreshes takes the index
// lock only at its end, only when the lock is free, and gives up at once
// when it is taken.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "service/core/file_identity.h"

namespace larkspire::service {

// Below this many stale entries a read rereads them faster than taking the
// lock is worth the risk to a command the user starts at that moment.
inline constexpr int64_t kStaleEntriesWorthRefresh = 100;
// Entries compared with their files to estimate how many are stale.
inline constexpr int64_t kStaleStatSample = 512;
// How long the index must have gone unwritten: a user adding and committing
// writes it again and again, and a lock taken between two of those commands
// would make the next one fail.
inline constexpr std::chrono::seconds kIndexQuietFor{3};

class indexWarmth {
 public:
  // True when no index lock exists and the index has not been written for
  // kIndexQuietFor (no command of the user's is at work on it), this version
  // of the index was not refreshed from before, and many of its entries are
  // stale. A true answer counts as the attempt: it
  // is not given again until the index changes, so a read that found the
  // lock taken is not repeated while the user's command runs.
  bool due(const std::string& gitDir, const std::string& workTree);

 private:
  std::mutex mu_;
  std::optional<fileIdentity> tried_;  // the index a refresh was last due on
};

}  // namespace larkspire::service
