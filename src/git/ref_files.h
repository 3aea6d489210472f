#pragma once

// The refs of a repository read straight from the files of its Git folders,
// without a git process: what a view keyed on the refs checks before every
// page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspire::git {

// A digest of every ref as the Git folders hold them: the HEAD of this work
// tree, of the main one and of every linked one, packed-refs, and each loose
// ref under refs/ by name, the common folder's and gitDir's own (the refs a
// linked work tree keeps for itself), together with what decides which
// commits lie below them (see AncestryFilesDigest). Files are taken as
// written, so moving a branch, packing refs, adding a loose one, moving any
// work tree's HEAD, deepening a shallow clone, changing the grafts or any
// config file changes the digest; lock files of a write in progress are left
// out. configRead, when given, gets the config files read. None when the
// refs are kept in the reftable format (no files to read) or a file or
// folder cannot be read: ask git then.
std::optional<uint64_t> RefFilesDigest(const std::string& gitDir, const std::string& commonDir,
                                       std::vector<std::string>* configRead = nullptr);

// A digest of the files that decide which commit the HEAD of gitDir names:
// HEAD itself and, when it names a branch, that branch's loose ref or, with
// none, packed-refs. Equal digests name the same commit. None when the refs
// are kept in the reftable format, a file cannot be read, or the branch's
// ref is itself symbolic.
std::optional<uint64_t> HeadFilesDigest(const std::string& gitDir, const std::string& commonDir);

// The final scramble of splitmix64: summed values that do not line up.
inline uint64_t ScrambleBits(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// The loose refs' part of RefFilesDigest, summed so that the order they are
// read in does not count: each ref by its name ("refs/…" in the common
// folder, "own refs/…" in gitDir's own) and its content.
class LooseRefsSum {
 public:
  // What one ref adds.
  static uint64_t Of(std::string_view name, std::string_view content);
  void Add(uint64_t ref) {
    sum_ += ref;
    ++count_;
  }
  uint64_t Value() const;

 private:
  uint64_t sum_ = 0;
  uint64_t count_ = 0;
};

// RefFilesDigest with the loose refs given as read elsewhere.
std::optional<uint64_t> RefFilesDigestWith(const std::string& gitDir, const std::string& commonDir,
                                           const LooseRefsSum& loose,
                                           std::vector<std::string>* configRead = nullptr);

// A digest of what cuts or rewires the history under the refs: "shallow"
// (the boundary of a shallow clone) and "info/grafts", each by its content,
// its absence told apart from an empty file, and the settings of the walk:
// every config file git reads (ConfigFiles and what they include) by its
// content, and WalkEnvironment. None when commonDir is empty or one of them
// exists but cannot be read.
std::optional<uint64_t> AncestryFilesDigest(const std::string& gitDir,
                                            const std::string& commonDir);

// The environment git walks the history under, as a key: which config
// files it reads, whether replace refs count and where they live, the graft
// file, and configuration given in the environment.
std::string WalkEnvironment();

}  // namespace larkspire::git
