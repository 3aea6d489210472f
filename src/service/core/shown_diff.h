#pragma once

// The work-tree diff of one file last handed to a screen, kept with what it
// was read from, so that a stage naming its fingerprint cuts that diff
// instead of reading it again, while the index and the file are provably
// what they were: the index by the checksum git ends it with, the file by its
// bytes (a write through a shared map leaves its times), and what git reads
// them with by the bytes of the config and attribute files, those along the
// file's path included. A file that git may run a filter driver's program
// over is not kept: no file tells when that program changes. The bytes prove
// the file however recently it was written, so a diff shown just after a
// save is kept too.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "git/config_files.h"
#include "git/diff.h"
#include "git/discover.h"
#include "git/index_file.h"
#include "git/runner.h"

namespace larkspire::service {

// The config and attribute files git reads a work-tree file with, each by
// its bytes: a rewrite that leaves a file's size and times still tells.
struct diffSettings {
  std::vector<git::ConfigText> config;
  std::vector<git::ConfigText> attributes;
  friend bool operator==(const diffSettings&, const diffSettings&) = default;
};

// What a work-tree diff of one file is read from.
struct diffSources {
  std::string indexTail;  // the index's last bytes: its checksum
  int64_t indexSize = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint32_t mode = 0;
  int64_t size = 0;
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;
  std::string content;    // the file's bytes, or a link's target
  diffSettings settings;  // the config and attribute files git reads it with
  friend bool operator==(const diffSources&, const diffSources&) = default;
};

// The config and attribute files git reads path with, as they are now;
// none when one cannot be read or is too large, or when a config names the
// user's attributes file by a relative path.
std::optional<diffSettings> diffSettingsOf(const git::Repo& repo, const std::string& path);

// The sources of the work-tree diff of path (inside the work tree) as they
// are now; none when a later look could not prove them unchanged: no index
// or one without a checksum, no file or link that can be looked at (a
// submodule's folder is none), or one too large to keep a copy of; a
// settings file that cannot be read or is too large, or a config that names
// the user's attributes file by a relative path.
std::optional<diffSources> diffSourcesOf(const git::Repo& repo, const std::string& path);

// The index's closing checksum (its last bytes) and size from its bytes; none
// for an index written without a checksum or too short to hold one.
std::optional<std::string> indexTailOf(std::string_view index);

// The closing checksum of the index file of gitDir, and its size.
std::optional<std::string> readIndexTail(const std::string& gitDir, int64_t& size);

// The index file of gitDir, read whole; none when it cannot be read.
std::optional<std::string> readIndexFile(const std::string& gitDir);

// No diff driver can apply to any file under settings: no attribute file
// names "diff" or "binary", and no config file a function-context pattern.
bool plainDiffSettings(const diffSettings& settings);

// Whether git may run a filter driver's program over path when it reads it
// under the settings of from. Git is asked only when a config file defines
// some filter; a failed question counts as yes.
bool underFilterDriver(const base::Context& ctx, const git::Runner& runner, const std::string& path,
                       const diffSources& from);

// What a staged diff of one file is read from: the settings git reads it
// with, the commit HEAD names (by the files that decide it) and the index's
// entry of the file.
struct stagedSources {
  diffSettings settings;
  uint64_t head = 0;
  git::IndexEntry entry;
  friend bool operator==(const stagedSources&, const stagedSources&) = default;
};

// The sources of the staged diff of path as they are now; none when one
// cannot be told: no stage-0 entry of path (a deletion, a conflict), refs
// kept in the reftable format, a file that cannot be read.
std::optional<stagedSources> stagedSourcesOf(const git::Repo& repo, const std::string& path);

// The staged diff of one file last read, with what it was read from.
struct keptStagedDiff {
  std::string path;
  int64_t context = 0;
  stagedSources from;
  git::Diff diff;
};

// One kept work-tree diff and one staged diff, safe from any thread.
class shownDiffs {
 public:
  // Keeps diff, read with context from sources from, whose fingerprint is
  // fingerprint; a large diff is not kept.
  void keep(const std::string& path, int64_t context, std::string fingerprint,
            const diffSources& from, const git::Diff& diff);
  // The kept diff of path when it was read with context, has fingerprint
  // and was read from sources equal to now.
  std::optional<git::Diff> match(const std::string& path, int64_t context,
                                 std::string_view fingerprint, const diffSources& now) const;
  // The kept diff of path and its fingerprint when it was read with context
  // from sources equal to now: the diff git would show now.
  std::optional<std::pair<git::Diff, std::string>> lookup(const std::string& path, int64_t context,
                                                          const diffSources& now) const;
  void forget();

  // Keeps the staged diff of path read with context from sources from (the
  // same before and after the read); a large one, a new file's (which may
  // be a rename's target) and one whose new side is not the entry's blob
  // are not kept.
  void keepStaged(const std::string& path, int64_t context, const stagedSources& from,
                  const git::Diff& diff);
  // The paths of the work-tree and the staged diff kept; empty for none.
  std::string workPath() const;
  std::string stagedPath() const;
  // The staged diff kept of path, read with context, whatever it was read
  // from.
  std::optional<keptStagedDiff> staged(const std::string& path, int64_t context) const;
  // The staged diff kept of path read with context from sources equal to
  // now: the diff git would show now.
  std::optional<git::Diff> currentStaged(const std::string& path, int64_t context,
                                         const stagedSources& now) const;

 private:
  struct entry {
    std::string path;
    int64_t context = 0;
    std::string fingerprint;
    diffSources from;
    git::Diff diff;
  };
  mutable std::mutex mu_;
  std::optional<entry> kept_;             // guarded by mu_
  std::optional<keptStagedDiff> staged_;  // guarded by mu_
};

}  // namespace larkspire::service
