#pragma once

// The digest of the ref files kept between calls: read again only when a
// stat of the files and folders it reads says one of them moved.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace larkspire::git {

// How much of the ref files a check stats.
enum class RefStat {
  // Every file and folder the digest reads.
  Files,
  // All but the loose ref files themselves: their folders, the HEADs,
  // packed-refs and the rest. Git writes a loose ref through a lock file
  // renamed over it and deletes one by unlinking it, both of which move its
  // folder, so this sees every change git makes; it misses a loose ref file
  // that another program rewrites in place.
  Folders,
};

// RefFilesDigest, kept. A call stats every file and folder the digest
// reads (HEADs, packed-refs, every loose ref and folder under refs/, the
// linked work trees' HEADs, shallow, info/grafts, the reftable folder, the
// config files and those they include) and reuses the kept digest when none
// of their device, inode, type, size, modification or change time moved and
// the environment of the walk is as it was; else it reads the files again,
// but of the loose refs only those whose stats moved since they were read
// (a repository may hold thousands). Stats taken while a file was still
// young (changed within the granularity of file times, before the clock
// moved past it) are not trusted: a rewrite within the same tick leaves
// every stat as it was, so such a digest is read again on the next call.
// Safe from any thread.
class RefFilesMemo {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  // clock: the wall clock file times are compared with.
  explicit RefFilesMemo(Clock clock = &std::chrono::system_clock::now);

  // As RefFilesDigest(gitDir, commonDir). With RefStat::Folders the kept
  // digest is reused while the folders' stats are as they were, without a
  // stat of each loose ref; any other case takes the stats of every file.
  std::optional<uint64_t> Digest(const std::string& gitDir, const std::string& commonDir,
                                 RefStat stat = RefStat::Files);

  // How many times the files were read and hashed, not merely stat'ed.
  uint64_t Reads() const;
  void SetClock(Clock clock);

  // Where a stat summed over the folders was taken: below which Git folder
  // (0 the common one, 1 gitDir), by which path, under which key.
  struct FolderStat {
    int Base = 0;
    std::string Key;
    std::string Rel;
    bool Follow = false;
  };
  using Folders = std::vector<FolderStat>;
  // A loose ref as last read: the stamp of its stat then, and what it adds
  // to the digest. Only refs whose stats were settled are kept.
  struct LooseRef {
    uint64_t Stamp = 0;
    uint64_t Ref = 0;
  };
  using LooseRefs = std::unordered_map<std::string, LooseRef>;

 private:
  mutable std::mutex mu_;
  Clock clock_;
  uint64_t reads_ = 0;
  std::string dirs_;                 // gitDir and commonDir of the kept digest
  uint64_t stamps_ = 0;              // digest of the stats taken before the files were read
  uint64_t folderStamps_ = 0;        // of those stats, all but the loose ref files'
  Folders folders_;                  // where those were taken
  std::vector<std::string> config_;  // the config files the kept digest read
  LooseRefs loose_;                  // by name ("refs/…", "own refs/…")
  bool trusted_ = false;             // those stats were all older than their tick
  uint64_t digest_ = 0;
};

}  // namespace larkspire::git
