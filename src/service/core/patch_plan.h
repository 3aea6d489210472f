#pragma once

// Reading and cutting the changes of one file, shared by staging, discarding
// and stashing: the diff a plan of picks is cut from and its stale-view
// fingerprint, the patch of a plan, the line-end tests, and the path lists
// and failure texts of a batch.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/diff.h"
#include "git/patch.h"
#include "model/staging.h"

namespace larkspire::service {

struct repoState;

// A batch runs one Git command while its path list (each path's length plus
// one) stays within this many bytes, and one command per path beyond it.
inline constexpr size_t kBatchPathBytes = 100'000;

// Runs command, "--" and the paths, taken literally, in as many runs as
// keep each path list within kBatchPathBytes; nothing runs for no paths. The
// first failure ends it.
base::Err runOverPaths(const base::Context& ctx, const git::Runner& runner,
                       const std::vector<std::string>& command,
                       const std::vector<std::string>& paths);

// A failure text shown next to a path is cut to this many characters.
inline constexpr size_t kFailureReasonChars = 400;

// The direction a patch of the index is written for.
inline git::PatchDirection stagingDirection(bool unstage) {
  return unstage ? git::PatchDirection::Reverse : git::PatchDirection::Forward;
}

// One patch for the picks of one file's diff, hunks in ascending order. A
// pick without lines takes its hunk whole and wins over line picks of that
// hunk, before or after it; line picks of one hunk merge. A hunk index out of
// range fails with "hunk <n> out of range"; PartialHunk's failures come back
// unchanged.
base::Result<std::string> planPatch(std::span<const model::DiffOp> picks, const git::Diff& diff,
                                    git::PatchDirection dir);

// The diff a plan of picks is cut from: the staged or the work-tree side of
// the path with contextLines of context, an untracked file as all added.
// stagingDiff leaves a failure of git unclassified; planDiff classifies it
// with Op "git.diff".
base::Result<git::Diff> stagingDiff(const base::Context& ctx, repoState& st,
                                    const std::string& path, bool staged, int64_t contextLines);
base::Result<git::Diff> planDiff(const base::Context& ctx, repoState& st, const std::string& path,
                                 bool staged, int64_t contextLines);

// The stale-view token of the index or work-tree diff of one path, taken
// from the diff as read (its SHA-256 over the side and every record), plus
// the file's size and time for the work tree: a stage or discard compares it
// with the token of the diff it cuts, under the write lock, and so needs no
// other read of git.
base::Result<std::string> diffFingerprint(const repoState& st, const std::string& path, bool staged,
                                          const git::Diff& diff);

// The fingerprint of the diff a stage of path would cut now: the diff read
// as planDiff reads it (its failures unchanged), then diffFingerprint.
base::Result<std::string> fileFingerprint(const base::Context& ctx, repoState& st,
                                          const std::string& path, bool staged,
                                          int64_t contextLines);

// Refuses with git_stale when expected is set and diff, the diff of path
// read now, does not have that fingerprint.
base::Err refuseStale(const repoState& st, const std::string& path, bool unstage,
                      const git::Diff& diff, std::string_view expected);

// Finds a file that ends lines both with CRLF and with a bare LF, in text fed
// in pieces. A CR not followed by LF ends no line.
class lineEndScan {
 public:
  // True once both kinds of line end have been seen.
  bool Feed(std::string_view piece);
  bool Mixed() const { return crlf_ && lf_; }

 private:
  bool prevCR_ = false;
  bool crlf_ = false;
  bool lf_ = false;
};

// Whether the work-tree file mixes line ends. The path goes through
// worktreePath (its failures unchanged); a missing file, a link and a special
// file are not mixed; another read failure is git_mixed_endings, Op
// "git.mixed", with the read error as cause.
base::Result<bool> worktreeMixed(const repoState& st, std::string_view path);

// Whether the staged copy of the path mixes line ends. A path that has no
// staged copy (a staged deletion) is not mixed; a failed read is classified
// with Op "git.mixed".
base::Result<bool> indexMixed(const base::Context& ctx, repoState& st, std::string_view path);

// The text shown next to a failed path: what git printed (standard error,
// else standard output) or the error's text, trimmed, at most 400 characters
// and then "…".
std::string failureReason(const base::Err& err);

// Whether a file system entry exists at the path inside the work tree (a
// path that leaves it names nothing there).
bool presentInWorktree(const repoState& st, const std::string& path);

// The paths as given, empty ones and repeats dropped, in input order.
std::vector<std::string> uniquePaths(const std::vector<std::string>& paths);

}  // namespace larkspire::service
