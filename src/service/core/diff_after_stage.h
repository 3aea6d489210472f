#pragma once

// What a stage of lines or a hunk of a file's work-tree diff leaves, worked
// out from that diff and the work-tree file's bytes instead of asking git
// again. Only what can be proven is given: the diff cut from must reproduce
// the index blob it names, and the changes left must be a single run that
// git's own diff could place in no other way (the lines around it differ
// from its ends, and its removed and added lines share none), so that git
// would show exactly the lines derived here.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "git/diff.h"
#include "git/status.h"

namespace larkspire::service {

struct stageOutcome {
  // The work-tree diff after the stage (OldOID names the new index blob);
  // none when git might show the changes left otherwise.
  std::optional<git::Diff> diff;
  // The object name of the index content after the stage.
  std::string indexBlob;
  // The staged line counts when HEAD held the index content from before:
  // the staged changes make one run, so git counts them as they are.
  std::optional<git::Stat> stagedCounts;
};

// The outcome of staging lines (indexes into its Lines; all of them when
// empty) of hunk of diff, the work-tree diff of a file read with context
// lines of context and with full object names, whose work-tree bytes are
// worktree. plainFuncname tells that no diff driver applies to the file, so
// that a hunk's function context is the last line before it that starts
// with a letter, '_' or '$'. None when the index content after the stage
// cannot be proven.
std::optional<stageOutcome> diffAfterStage(const git::Diff& diff, int64_t hunk,
                                           std::span<const int64_t> lines,
                                           std::string_view worktree, int64_t context,
                                           bool plainFuncname);

}  // namespace larkspire::service
