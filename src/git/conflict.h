#pragma once

// Conflicted files as Git leaves them: the blocks between its conflict
// markers, replacing blocks by a side or by a text, merging both sides of
// every block, the index stages of a conflicted path, and resolving a whole
// file by side.
//
// Lines are the pieces of a file split at "\n", so a CRLF file's lines keep
// their CR and joining them with "\n" gives the file back byte for byte. A
// marker is a line whose first seven bytes are '<' (start), '|' (base) or
// '>' (end), whatever follows them, or a separator: exactly seven '=', alone
// or followed by white space, so a longer run of '=' (a heading underline) is
// content. A label is the rest of a marker line with white space around it
// removed.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

// One conflict block, in file order.
struct ConflictBlock {
  // 16 lower-case hexadecimal digits: the first 8 bytes of the SHA-256 of Raw
  // joined with "\n". Blocks with identical bytes share it.
  std::string ID;
  int64_t StartLine = 0;  // line of the start marker, from 1
  // Every line from the start marker to the end marker, byte for byte.
  std::vector<std::string> Raw;
  std::vector<std::string> Ours;
  std::vector<std::string> Theirs;
  std::vector<std::string> Base;  // empty without a base section
  // The block has a base marker, labelled or not: "base" may be chosen.
  bool HasBase = false;
  std::string OursLabel;
  std::string TheirsLabel;
  std::string BaseLabel;  // empty without a base section

  friend bool operator==(const ConflictBlock&, const ConflictBlock&) = default;
};

// Choice words: the four a single block takes; a whole file takes the first
// three.
inline constexpr std::string_view kChoiceOurs = "ours";
inline constexpr std::string_view kChoiceTheirs = "theirs";
inline constexpr std::string_view kChoiceBoth = "both";
inline constexpr std::string_view kChoiceBase = "base";

// The blocks of a file. A block whose separator or end marker never comes
// fails with "unterminated conflict block at line N" (its start marker's
// line) and no block is returned.
base::Result<std::vector<ConflictBlock>> ParseConflictBlocks(std::string_view data);

// The file with each block named in choices (block id → choice word)
// replaced by its ours or theirs lines, both (ours then theirs) or its base
// lines; blocks not named stay as they are, and blocks sharing an id share
// its choice. Every entry is checked before anything is produced: an id that
// names no block, an unknown word and "base" for a block without a base
// section each fail.
base::Result<std::string> ApplyConflictChoices(std::string_view data,
                                               const std::map<std::string, std::string>& choices);

// The file with the first block of id blockID replaced by text, inserted as
// it is (an empty text leaves one empty line) but for its line ends: in a
// file whose lines end with CRLF, its lines do too. A text with a line that, white
// space around it removed, begins with seven '<', '|' or '>' or is exactly
// "=======" is refused: it would leave markers behind.
base::Result<std::string> ApplyConflictResult(std::string_view data, std::string_view blockID,
                                              std::string_view text);

// The file with every block replaced by its ours then its theirs lines.
// Fails with NoConflictMarkers when there is no block and with
// "unterminated conflict block" when one is cut short.
base::Result<std::string> mergeConflictMarkers(std::string_view data);

// Recognised by identity: a file Git wrote no markers into (a binary file, a
// side that deleted it) has no two sides to keep.
inline const base::Err NoConflictMarkers = base::New("no conflict markers found");

// Which index stages a path has.
struct ConflictStages {
  bool Unmerged = false;
  bool Base = false;    // stage 1
  bool Ours = false;    // stage 2
  bool Theirs = false;  // stage 3

  friend bool operator==(const ConflictStages&, const ConflictStages&) = default;
};

// Reads the output of "ls-files -u -z".
ConflictStages ParseUnmerged(std::string_view out);

// The stages of path (relative to the work-tree root). A failed command is
// returned unchanged.
base::Result<ConflictStages> ReadConflictStages(const Runner& runner, const base::Context& ctx,
                                                std::string_view path);

// The head of one index stage of a path.
struct StageHead {
  std::string Bytes;  // at most the limit asked for
  bool Cut = false;   // the stage holds more
};

// The first limit bytes of stage (1 base, 2 ours, 3 theirs) of path, read
// as stored (no filters, no text conversion); Git stops once they are read.
// A stage that does not exist fails as the command fails.
base::Result<StageHead> ReadStageHead(const Runner& runner, const base::Context& ctx, int stage,
                                      std::string_view path, size_t limit);

// The largest conflict file that is read or rewritten whole: 4 MiB.
inline constexpr int64_t kConflictFileMax = 4 << 20;

// Resolves the whole file rel (a clean path relative to root, the runner's
// work tree) by side and stages it:
// - "both": both sides of every block kept (mergeConflictMarkers), written
//   back by ReplaceWorktreeFile, then added; read by ReadConflictFile; a
//   file without markers fails with NoConflictMarkers, left as it was;
// - "ours" or "theirs": that side's version checked out and added, or, when
//   the side deleted the path, the path removed from the index and the tree.
// Any other side fails with "unknown conflict choice \"…\"".
base::Err ResolveConflict(const Runner& runner, const base::Context& ctx, std::string_view root,
                          std::string_view rel, std::string_view side);

// The regular file rel below root, read by ReadWorktreeFile (links on the
// way followed while they stay inside root) when it holds at most
// kConflictFileMax bytes; larger files fail with ConflictFileTooLarge and a
// link as the file itself with NotARegularFile.
base::Result<std::string> ReadConflictFile(std::string_view root, std::string_view rel);

// Recognised by identity.
inline const base::Err ConflictFileTooLarge = base::New("file is too large to edit in place");

}  // namespace larkspire::git
