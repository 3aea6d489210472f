#pragma once

// The digest of the ref files kept between calls: read again only when a
// stat of the files and folders it reads says one of them moved.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace larkspire::git {

// RefFilesDigest, kept. Each call stats every file and folder the digest
// reads (HEADs, packed-refs, every loose ref and folder under refs/, the
// linked work trees' HEADs, shallow, info/grafts, the reftable folder) and
// reuses the kept digest when none of their device, inode, type, size,
// modification or change time moved. Stats taken while a file was still
// young (changed within the granularity of file times, before the clock
// moved past it) are not trusted: a rewrite within the same tick leaves
// every stat as it was, so such a digest is read again on the next call.
// Safe from any thread.
class RefFilesMemo {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  // clock: the wall clock file times are compared with.
  explicit RefFilesMemo(Clock clock = &std::chrono::system_clock::now);

  // As RefFilesDigest(gitDir, commonDir).
  std::optional<uint64_t> Digest(const std::string& gitDir, const std::string& commonDir);

  // How many times the files were read and hashed, not merely stat'ed.
  uint64_t Reads() const;
  void SetClock(Clock clock);

 private:
  mutable std::mutex mu_;
  Clock clock_;
  uint64_t reads_ = 0;
  std::string dirs_;      // gitDir and commonDir of the kept digest
  uint64_t stamps_ = 0;   // digest of the stats taken before the files were read
  bool trusted_ = false;  // those stats were all older than their tick
  uint64_t digest_ = 0;
};

}  // namespace larkspire::git
