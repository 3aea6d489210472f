#pragma once

// The helpers of staging that need nothing of the Git service itself: the
// patch of a plan of hunk and line picks, the line-end test of a file, the
// per-path run and the texts of a batch. The operations (Stage, StagePlan,
// BatchStage, planDiff) are members of Git, in service/git.h.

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

// Stages (git add -A) or unstages each chosen path with its own command and
// files it under Succeeded or Failed; Locked is set when a failure was the
// index lock. The outcome so far is completed and returned.
model::BatchOutcome batchStagePerPath(const base::Context& ctx, repoState& st,
                                      const std::vector<std::string>& chosen, bool unstage,
                                      model::BatchOutcome outcome);

// The text shown next to a failed path: what git printed (standard error,
// else standard output) or the error's text, trimmed, at most 400 characters
// and then "…".
std::string failureReason(const base::Err& err);

// Whether a file system entry exists at the path inside the work tree (a
// path that leaves it names nothing there).
bool presentInWorktree(const repoState& st, const std::string& path);

// The paths trimmed, blanks and repeats dropped, in input order.
std::vector<std::string> uniquePaths(const std::vector<std::string>& paths);

}  // namespace larkspire::service
