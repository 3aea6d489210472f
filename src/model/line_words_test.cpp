/*
 * Checks the runs worked out line by line against AnnotateHunkWords, which annotates a whole hunk
 * in one go and serves as the reference. hunkOf builds the hunks and expectSameRuns compares text
 * and changed flag run by run. One test covers small hunk shapes in both asking orders, the other
 * a hunk too long for the cache together with a second hunk.
 */
#include "model/line_words.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/word_diff.h"

namespace larkspire::model {
namespace {

HunkLines hunkOf(const std::vector<std::pair<char, std::string>>& lines) {
  HunkLines out;
  int64_t oldNo = 1, newNo = 1;
  for (const auto& [kind, text] : lines) {
    // A line gets number 0 on the side it is missing from: '-' then '+' at the start give (1, 0)
    // and (0, 1).
    out.Add(static_cast<uint8_t>(kind), text, kind == '+' ? 0 : oldNo, kind == '-' ? 0 : newNo);
    if (kind != '+') ++oldNo;
    if (kind != '-') ++newNo;
  }
  return out;
}

void expectSameRuns(const std::vector<WordSpan>& got, const std::vector<WordSpan>& want) {
  // Fatal, so that the loop never indexes past the shorter list.
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < got.size(); ++k) {
    EXPECT_EQ(got[k].Text, want[k].Text);
    EXPECT_EQ(got[k].Changed, want[k].Changed);
  }
}

// Line by line, in any order, the runs are the ones the whole hunk's
// annotation gives.
TEST(LineWordSpansTest, EachLineReadsAsTheWholeHunksAnnotation) {
  struct Case {
    const char* name;
    std::vector<std::pair<char, std::string>> lines;
  };
  const std::vector<Case> cases = {
      {"empty", {}},
      {"context only", {{' ', "a"}, {' ', "b"}}},
      {"one pair", {{'-', "int a = 1;"}, {'+', "int a = 2;"}}},
      {"more removed than added",
       {{'-', "one two"}, {'-', "three"}, {'-', "four"}, {'+', "one 2"}, {' ', "ctx"}}},
      {"more added than removed", {{'-', "x y"}, {'+', "x z"}, {'+', "extra"}, {'+', "more"}}},
      {"added alone, then removed alone", {{'+', "new"}, {' ', "c"}, {'-', "old"}}},
      {"alternating",
       {{'-', "a b"},
        {'+', "a c"},
        {'-', "d e"},
        {'+', "d f"},
        {' ', "g"},
        {'-', "h"},
        {'+', "i"}}},
      {"equal texts and empty lines", {{'-', ""}, {'-', "same"}, {'+', ""}, {'+', "same"}}},
      {"invalid UTF-8", {{'-', "caf\xc3 x"}, {'+', "caf\xc3 y"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HunkLines lines = hunkOf(c.lines);
    const std::vector<std::vector<WordSpan>> want = AnnotateHunkWords(lines);
    LineWordSpans spans;
    // Last line first, so a line's partner is often asked before it.
    for (size_t i = lines.size(); i-- > 0;) {
      SCOPED_TRACE(i);
      expectSameRuns(spans.Of(7, lines, i), want[i]);
    }
    // Forward again with the cache filled: paired lines are now served from it and must read the
    // same.
    for (size_t i = 0; i < lines.size(); ++i) expectSameRuns(spans.Of(7, lines, i), want[i]);
    EXPECT_TRUE(spans.Of(7, lines, lines.size()).empty()) << "past the end";
    // An empty hunk returns at the bounds check, before any pairing is made.
    EXPECT_EQ(spans.Hunks(), lines.empty() ? 0u : 1u);
  }
}

// A hunk longer than the lines kept: lines asked again after the cache
// started over read the same, and two hunks under their own keys do not mix.
TEST(LineWordSpansTest, ManyLinesAndTwoHunksReadTheirOwnRuns) {
  std::vector<std::pair<char, std::string>> big;
  const size_t pairs = LineWordSpans::kMaxLines;  // twice as many lines as kept
  for (size_t i = 0; i < pairs; ++i) big.push_back({'-', "line " + std::to_string(i) + " old"});
  for (size_t i = 0; i < pairs; ++i) big.push_back({'+', "line " + std::to_string(i) + " new"});
  const HunkLines first = hunkOf(big);
  const HunkLines second = hunkOf({{'-', "alpha beta"}, {'+', "alpha gamma"}});
  const std::vector<std::vector<WordSpan>> want = AnnotateHunkWords(first);
  const std::vector<std::vector<WordSpan>> wantSecond = AnnotateHunkWords(second);
  LineWordSpans spans;
  // Every third line makes 5462 calls. No two of them are partners, as 8192 is not a multiple of
  // 3, so each stores two lists: 10924 in all, enough to empty the cache on the way.
  for (size_t i = 0; i < first.size(); i += 3) {
    expectSameRuns(spans.Of(1, first, i), want[i]);
    if (i % 999 == 0) expectSameRuns(spans.Of(2, second, 1), wantSecond[1]);
  }
  // Dropped when the cache was emptied, so it is diffed afresh; the line asked next is its
  // partner.
  expectSameRuns(spans.Of(1, first, 0), want[0]);
  expectSameRuns(spans.Of(1, first, pairs), want[pairs]);
  // Emptying the kept runs leaves the pairings in place; only Clear drops those.
  EXPECT_EQ(spans.Hunks(), 2u);
  spans.Clear();
  EXPECT_EQ(spans.Hunks(), 0u);
}

}  // namespace
}  // namespace larkspire::model
