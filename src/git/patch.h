#pragma once

// Patches in git's diff format written from a parsed Diff: the whole file,
// chosen hunks, or chosen lines of one hunk. Staging, unstaging and discarding
// parts of a file feed them to git's apply command; nothing here runs git.
//
// A patch is written for the direction in which it will be applied. git
// apply looks for each hunk where the hunks before it in the same patch have
// left the file, so the start of the side being produced is recomputed from
// the side being matched; and a line selection neutralises the unchosen
// changes against the side the patch is matched on. A patch written for one
// direction and applied in the other can miss or land on the wrong lines of
// a file with repeated lines.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "git/diff.h"

namespace larkspire::git {

enum class PatchDirection {
  // Applied as written: the diff's old side is the file the patch meets
  // (staging the work tree's changes into the index).
  Forward,
  // Applied with --reverse: the diff's new side is the file the patch meets
  // (unstaging the index's changes, discarding work-tree changes).
  Reverse,
};

// Every hunk of the diff. A type change is written as git writes it: the
// deletion of the old type, then the addition of the new one. Every line
// keeps its own line end and missing line feed, so the patch reproduces the
// file's bytes. The operations below refuse a type change: it applies only
// whole.
base::Result<std::string> FilePatch(const Diff& diff, PatchDirection dir);

// One hunk (0-based index).
base::Result<std::string> HunkPatch(const Diff& diff, int64_t hunk, PatchDirection dir);

// The chosen hunks in file order; each index at most once.
base::Result<std::string> HunksPatch(const Diff& diff, std::span<const int64_t> hunks,
                                     PatchDirection dir);

// The hunk reduced to the chosen lines (see PartialHunk).
base::Result<std::string> LinePatch(const Diff& diff, int64_t hunk, std::span<const int64_t> lines,
                                    PatchDirection dir);

// The hunk reduced to the chosen lines (0-based indexes into its Lines;
// repeats allowed): applied in dir, it makes exactly the chosen additions
// and removals. An unchosen change that exists on the side the patch meets
// (a removal going forward, an addition in reverse) becomes context; the
// other unchosen changes are left out. Each line keeps its CR; a line that
// lacked its line feed gets one where another line now follows it, and a
// context line whose sides then end differently is written as a removal and
// an addition. The header is rebuilt with the new counts and keeps any
// function context.
base::Result<Hunk> PartialHunk(const Diff& diff, int64_t hunk, std::span<const int64_t> lines,
                               PatchDirection dir);

// A hunk header, "@@ -oldStart,oldLines +newStart,newLines @@" then suffix;
// a count of 1 is left out as git leaves it out.
std::string HunkHeader(int64_t oldStart, int64_t oldLines, int64_t newStart, int64_t newLines,
                       std::string_view suffix);

// What follows the closing "@@" of a hunk header, usually the function
// context (with its leading blank); empty when the header has no closing
// "@@".
std::string_view HunkHeaderSuffix(std::string_view header);

// The patch writer shared by the operations above: the diff's file header
// and the given hunks, in the given order.
base::Result<std::string> WritePatch(const Diff& diff, std::span<const Hunk> hunks,
                                     PatchDirection dir);

}  // namespace larkspire::git
