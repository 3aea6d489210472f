#pragma once

// The state of a working tree as git reports it: the changed, untracked and
// unmerged paths with the branch and its upstream, and the added and removed
// line counts per path. The parsers never fail; what they cannot read they
// skip.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

// One path of the status.
struct FileStatus {
  std::string Path;      // relative to the work-tree root, exactly as git printed it
  std::string OrigPath;  // the source of a rename or copy; else empty
  // Status letters: '.' unchanged, 'M', 'T', 'A', 'D', 'R', 'C', 'U' …;
  // '?' untracked, '!' ignored. Index is HEAD against the index, Worktree the
  // index against the work tree.
  char32_t Index = 0;
  char32_t Worktree = 0;
  bool Untracked = false;
  bool Ignored = false;
  bool Conflict = false;  // unmerged
  bool Submodule = false;
  // The HEAD and index columns of the record (for an unmerged path the
  // stage-1 mode only); empty for untracked and ignored paths.
  std::string ModeIndex;
  std::string ModeWorktree;
  std::string OIDIndex;
  std::string OIDWorktree;
  std::string Score;  // "R" or "C" and the similarity of a rename or copy ("R100")

  // The index differs from HEAD, or the work tree from the index, for this
  // path (a letter that is present and not '.').
  bool IndexChanged() const { return Index != 0 && Index != U'.'; }
  bool WorktreeChanged() const { return Worktree != 0 && Worktree != U'.'; }

  friend bool operator==(const FileStatus&, const FileStatus&) = default;
};

// How many paths of a status have staged, unstaged and conflicting changes.
struct StatusCounts {
  int64_t Staged = 0;
  int64_t Unstaged = 0;
  int64_t Conflicted = 0;

  friend bool operator==(const StatusCounts&, const StatusCounts&) = default;
};

// One reading of the working tree.
struct Status {
  std::string Branch;    // empty when HEAD is detached
  std::string Upstream;  // as git names it ("origin/main"); empty when none
  std::string HeadOID;   // empty when there is no commit yet
  int64_t Ahead = 0;     // commits the upstream lacks
  int64_t Behind = 0;    // upstream commits the branch lacks
  bool Detached = false;
  bool Unborn = false;
  std::vector<FileStatus> Files;  // in git's output order

  // A conflicting path counts only as conflicted; any other counts as staged
  // when its index letter shows a change and as unstaged when it is untracked
  // or its work-tree letter shows a change (possibly both).
  StatusCounts Counts() const;

  friend bool operator==(const Status&, const Status&) = default;
};

// Line counts of one path.
struct Stat {
  int64_t Additions = 0;
  int64_t Deletions = 0;
  bool Binary = false;  // git printed no line counts; both counts are 0

  friend bool operator==(const Stat&, const Stat&) = default;
};

// Line counts by path.
using StatTable = std::map<std::string, Stat>;

// The git arguments of the status read: porcelain v2 with branch headers,
// NUL-separated, every untracked file, renames found. The runner adds
// kNoOptionalLocks before them.
inline constexpr std::string_view kStatusArgs[] = {
    "status", "--porcelain=v2", "--branch", "-z", "--untracked-files=all", "--find-renames",
};

// Runs the status command and parses its output. A failed command yields the
// runner's error unchanged (a CommandError, or the context's error). Named
// ReadStatus because Status names the record.
base::Result<Status> ReadStatus(const Runner& runner, const base::Context& ctx);

// The line counts of the work tree against the index, or with cached of the
// index against HEAD. A renamed path is stored under its new and its old name.
base::Result<StatTable> NumStat(const Runner& runner, const base::Context& ctx, bool cached);

// The staged line counts of one path with what they were counted from: the
// source of a rename, and the HEAD and index modes and object ids ("mH mI hH
// hI", as a status record of the path gives them).
struct StagedStat {
  std::string Path;
  std::string Source;  // the source of a rename; else empty
  std::string Blobs;
  Stat Counts;

  friend bool operator==(const StagedStat&, const StagedStat&) = default;
};

// The line counts of the index against HEAD, each with the blobs they were
// counted from; limited to paths (taken literally) unless paths is empty.
base::Result<std::vector<StagedStat>> StagedNumStat(const Runner& runner, const base::Context& ctx,
                                                    const std::vector<std::string>& paths);

// The blobs of a status record ("mH mI hH hI"); empty for an untracked,
// ignored or unmerged path.
std::string StagedBlobs(const FileStatus& f);

// Parses the output of `git status --porcelain=v2 --branch -z`.
Status ParseStatus(std::string_view out);

// Parses the output of `git diff --numstat -z`.
StatTable ParseNumStat(std::string_view out);

// Parses the output of `git diff --raw --numstat -z --no-abbrev`: the raw
// records, then the numstat ones; a count without its raw record is left out.
std::vector<StagedStat> ParseStagedNumStat(std::string_view out);

}  // namespace larkspire::git
