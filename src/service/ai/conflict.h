#pragma once

// The pieces of the agent's proposals for conflict blocks: the blocks chosen
// and the lines around them, the request sent to the agent, and the reading
// of its fenced reply into one proposal per block.
//
// The agent answers each block between a begin and an end fence line:
//
//   <<<LARKSPIRE-SUGGESTION <block id> BEGIN>>>
//   LARKSPIRE-NOTE: one short sentence (optional)
//   <replacement text>
//   <<<LARKSPIRE-SUGGESTION <block id> END>>>
//
// Whatever of the reply cannot be used is reported in the outcome's lists,
// never as an error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "model/ai.h"
#include "model/conflict.h"

namespace larkspire::service {

// At most this many block sections go into one request.
inline constexpr int64_t kConflictMaxSections = 24;
// Sections are added while they hold fewer bytes than this.
inline constexpr int64_t kConflictBytesLimit = 65536;
// One section is cut to this many bytes.
inline constexpr int64_t kConflictSectionMax = 24576;
// Lines of the file sent before and after each block.
inline constexpr int64_t kConflictContextLines = 3;

// One chosen block as the request shows it.
struct conflictPromptBlock {
  std::string ID;
  int64_t StartLine = 0;  // line of the start marker, from 1
  std::string Ours;
  std::string Theirs;
  std::string Base;
  std::string ContextBefore;  // up to 3 lines before the start marker, joined with "\n"
  std::string ContextAfter;   // up to 3 lines after the end marker
};

// One fence line of a reply.
struct conflictFenceLine {
  std::string ID;    // as written (case kept)
  std::string Kind;  // "begin" or "end"
};

// Reads line as a fence: after white space is trimmed at both ends, two or
// more '<', optional white space, "larkspire" (any case), a hyphen or a
// blank, "suggestion" (any case), white space, the id (1 to 64 ASCII letters,
// digits, '_' or '-', optionally within single or double quotes), white
// space, "begin" or "end" (any case), optional white space and two or more
// '>'. Anything else is not a fence.
std::optional<conflictFenceLine> conflictFence(std::string_view line);

// The proposal text of a section's body and the agent's note: a first line
// that reads "LARKSPIRE-NOTE:" (any case) gives the note (the rest of that
// line, trimmed) and leaves the lines after it as the text; otherwise the
// whole body is the text and the note is empty. The text loses CR and LF at
// both ends.
struct conflictNoteSplit {
  std::string Note;
  std::string Proposed;
};
conflictNoteSplit splitConflictNote(std::string_view body);

// Reads the reply against the ids that were sent: fills Suggestions,
// Unparsed, Unknown, Duplicates and Unterminated of an outcome and leaves
// the rest empty. Lines may end in CRLF.
model::ConflictAIOutcome parseConflictSuggestions(std::string_view reply,
                                                  const std::vector<std::string>& sent);

// The blocks whose id is among ids (trimmed, blank ones dropped), in file
// order. Fails with validation when no id is left, with git_conflict when no
// block or not every id matched.
base::Result<std::vector<model::ConflictBlock>> selectConflictBlocks(
    const std::vector<model::ConflictBlock>& blocks, const std::vector<std::string>& ids);

// The index of the first line after the block's end marker, from its start
// line and the line counts of its sides (a side's text cannot tell one empty
// line from none: it counts as none).
int64_t conflictBlockEndIndex(const model::ConflictBlock& block);

// The lines of a file: its text split at "\n", without the empty piece after
// a final line feed.
std::vector<std::string_view> conflictFileLines(std::string_view text);

// The lines before and after a block: up to 3 each, before the start marker
// (index start line - 1) and from endIndex on, within lines; both empty when
// the start marker is outside the file.
struct conflictContext {
  std::string Before;
  std::string After;
};
conflictContext conflictBlockContext(const std::vector<std::string_view>& lines, int64_t startLine,
                                     int64_t endIndex);

// The request and what went into it.
struct conflictPrompt {
  std::string Text;
  model::ConflictAIScope Scope;
};
// Builds the request for path from the chosen blocks in file order: at most
// 24 sections, added while they hold fewer than 65,536 bytes, each cut at
// 24,576 bytes on a character boundary. The scope names path among its
// Secrets when the sections or the path look like they hold a secret.
conflictPrompt buildConflictAIPrompt(std::string_view path,
                                     const std::vector<conflictPromptBlock>& blocks);

// The digest of a conflicted file's text: SHA-256 as 64 lower-case
// hexadecimal characters.
std::string conflictDigest(std::string_view text);

}  // namespace larkspire::service
