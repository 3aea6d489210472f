#pragma once

// A file told apart from a rewrite of it, for the reads that must know
// whether what they read from is still the same.

#include <cstdint>
#include <optional>
#include <string>

namespace larkspire::service {

// Which file a path names now. Git writes its index to a lock file and
// renames that over the index, so every write is a new inode.
struct fileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t mtimeNs = 0;
  friend bool operator==(const fileIdentity&, const fileIdentity&) = default;
};
// The identity of the file at path; none when it cannot be read.
std::optional<fileIdentity> identifyFile(const std::string& path);

}  // namespace larkspire::service
