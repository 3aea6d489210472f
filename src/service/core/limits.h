#pragma once

// The caps of the service's operations that a test must be able to reach.
// The defaults are the program's; a test lowers one instead of building
// thousands of files or commits.

#include <cstddef>
#include <cstdint>

namespace larkspire::service {

struct Limits {
  // Changes whose work-tree file EnrichChangeStats examines (time, LFS).
  size_t ExaminedChanges = 4000;
  // Commits one push scan reads before it reports a truncated scan.
  int64_t PreflightMaxCommits = 5000;
  // Added files one push scan lists before it reports a truncated scan.
  int64_t PreflightMaxFiles = 20'000;
};

}  // namespace larkspire::service
