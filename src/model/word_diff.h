#pragma once

// Word diff inside a hunk: which words of a removed line and of the added line
// that replaces it differ. Pure computation over strings; safe
// to call from any thread.
//
// A line is read as Unicode characters decoded from UTF-8; a byte that does
// not decode counts as U+FFFD and is written back as that character in the
// runs of a word-by-word comparison. Tokens, left to right:
//   word   a maximal run of "_", 0-9, A-Z, a-z and characters >= U+0080
//   blank  a maximal run of spaces and tabs
//   single any other character alone
// A line's runs, joined in order, give its text; neighbouring runs never have
// the same Changed value.

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/diff.h"

namespace larkspire::model {

// Pairs with more characters (code points) than this, both sides together,
// are not compared word by word: each side is one changed run.
inline constexpr std::size_t kWordDiffMaxChars = 4000;

// The runs of the old and of the new text.
struct WordDiffResult {
  std::vector<WordSpan> Old;
  std::vector<WordSpan> New;
};

// Word diff of one pair of lines.
// - Byte-equal texts: one unchanged run each holding the whole text (also
//   when both are empty).
// - More than kWordDiffMaxChars characters together: one changed run each
//   holding the whole text as given.
// - Otherwise the longest common subsequence of the two token lists; an empty
//   side has no runs.
WordDiffResult DiffWords(std::string_view oldText, std::string_view newText);

// The blocks of changed lines among count lines given by their kind ('-',
// '+', anything else context): each run of '-' lines with the run of '+'
// lines directly after it. Calls block(removed, added, pairs) for each block
// with pairs > 0: its first removed line, its first added line and the
// shorter side's count, whose lines pair first with first.
template <typename KindOf, typename Block>
void ForEachChangedBlock(std::size_t count, KindOf kindOf, Block block) {
  std::size_t i = 0;
  while (i < count) {
    if (kindOf(i) != '-' && kindOf(i) != '+') {
      ++i;
      continue;
    }
    const std::size_t removed = i;
    while (i < count && kindOf(i) == '-') ++i;
    const std::size_t added = i;
    while (i < count && kindOf(i) == '+') ++i;
    const std::size_t pairs = std::min(added - removed, i - added);
    if (pairs > 0) block(removed, added, pairs);
  }
}

// One list of runs per line of a hunk, aligned with texts. kinds holds each
// line's kind: '-' removed, '+' added, anything else (' ') context. Each run
// of consecutive '-' lines is paired, first with first, with the run of '+'
// lines directly after it; lines without a partner and context lines get no
// runs. Lists of different lengths give an empty entry for every text.
std::vector<std::vector<WordSpan>> AnnotateHunkWords(std::span<const char> kinds,
                                                     std::span<const std::string> texts);

// The same over the lines of a parsed hunk (their kind and text).
std::vector<std::vector<WordSpan>> AnnotateHunkWords(const HunkLines& lines);

}  // namespace larkspire::model
