/*
 * Builds hunks from owning records and checks that they read back unchanged. expectLines compares
 * the iterator, operator[], TextAt, KindAt and the counts with the records, so each test covers
 * both ways of working out numbers. awkwardLines supplies a list that spans several marks and
 * follows on in its numbers; tests then copy it, break its numbering or cut it short.
 */
#include "model/hunk_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace larkspire::model {
namespace {

using namespace std::string_literals;

void expectLines(const HunkLines& got, const std::vector<DiffLine>& want) {
  // Stops here on a mismatch, since the walk below indexes want.
  ASSERT_EQ(got.size(), want.size());
  auto kinds = [&](uint8_t kind) {
    return static_cast<size_t>(std::count_if(want.begin(), want.end(),
                                             [kind](const DiffLine& l) { return l.Kind == kind; }));
  };
  EXPECT_EQ(got.Added(), kinds('+'));
  EXPECT_EQ(got.Removed(), kinds('-'));
  size_t i = 0;
  for (DiffLineView l : got) {
    SCOPED_TRACE(i);
    const DiffLine& w = want[i];
    EXPECT_EQ(l.Kind, w.Kind);
    EXPECT_EQ(l.Text, w.Text);
    EXPECT_EQ(l.OldNo, w.OldNo);
    EXPECT_EQ(l.NewNo, w.NewNo);
    // The walk carries its numbers along while indexing restarts from a mark, so a wrong mark
    // shows up as a difference here.
    EXPECT_EQ(got[i], l) << "indexed read differs from the walk";
    EXPECT_EQ(got.TextAt(i), w.Text);
    EXPECT_EQ(got.KindAt(i), w.Kind);
    ++i;
  }
}

// Lines numbered as a parsed hunk numbers them, from oldNo and newNo on.
std::vector<DiffLine> numbered(const std::vector<std::pair<char, std::string>>& lines,
                               int64_t oldNo, int64_t newNo) {
  std::vector<DiffLine> out;
  for (const auto& [kind, text] : lines) {
    DiffLine l{static_cast<uint8_t>(kind), text, 0, 0};
    // From 40 and 1, the kinds ' ', '-', '+' get (40, 1), (41, 0) and (0, 2).
    if (kind != '+') l.OldNo = oldNo++;
    if (kind != '-') l.NewNo = newNo++;
    out.push_back(l);
  }
  return out;
}

// The bytes a hunk line may hold, over more lines than one mark spans.
std::vector<DiffLine> awkwardLines() {
  std::vector<std::pair<char, std::string>> lines;
  // The s suffix keeps the NUL bytes, which a plain literal would end at.
  const std::vector<std::string> texts = {
      "",
      "a\0b"s,
      "\xff\xfe not UTF-8",
      "ends in CR\r",
      "\r",
      "\\ No newline at end of file",
      std::string(300, 'x'),
      "\0"s,
  };
  const char kinds[] = {' ', '-', '-', '+', ' ', '+', '+', '-', ' '};
  // That is 101 lines, enough for marks at 0, 32, 64 and 96. With 9 kinds against 8 texts, each
  // pairing comes up within 72 lines.
  for (size_t i = 0; i < 3 * HunkLines::kMarkStride + 5; ++i) {
    lines.emplace_back(kinds[i % 9], texts[i % texts.size()] + std::to_string(i % 4 ? i : 0));
  }
  return numbered(lines, 40, 1);
}

TEST(HunkLinesTest, KeepsEveryLineAsAdded) {
  const std::vector<DiffLine> want = awkwardLines();
  HunkLines lines;
  for (const DiffLine& l : want) lines.Add(l.Kind, l.Text, l.OldNo, l.NewNo);
  expectLines(lines, want);
  EXPECT_EQ(HunkLines(want), lines);
}

TEST(HunkLinesTest, CopiesAndMovesOutliveTheOriginal) {
  const std::vector<DiffLine> want = awkwardLines();
  auto original = std::make_unique<HunkLines>(want);
  HunkLines copied = *original;
  HunkLines assigned;
  assigned = *original;
  std::vector<HunkLines> moved;
  moved.push_back(std::move(*original));
  // Destroys the source, so a copy that still pointed into its buffer would be reading freed
  // memory.
  original.reset();
  // Moving the vector of hunks moves each buffer again.
  for (int i = 0; i < 8; ++i) moved.push_back(HunkLines{DiffLine{' ', "x", 1, 1}});
  expectLines(copied, want);
  expectLines(assigned, want);
  expectLines(moved.front(), want);
}

TEST(HunkLinesTest, NumbersThatDoNotFollowAreKept) {
  struct Case {
    std::string name;
    std::vector<DiffLine> lines;
  };
  std::vector<DiffLine> late = awkwardLines();
  late.back().NewNo += 7;
  std::vector<DiffLine> addedWithOld = awkwardLines();
  for (DiffLine& l : addedWithOld) {
    if (l.Kind == '+') {
      l.OldNo = 99;
      break;
    }
  }
  // The unnumbered case is accepted at its first line, which sets both sides to 0; the second line
  // should then take 1, so its 0 makes the hunk keep every number.
  const std::vector<Case> cases = {
      {"a gap after many lines", late},
      {"an added line with an old number", addedWithOld},
      {"unnumbered context", {{' ', "a", 0, 0}, {' ', "b", 0, 0}}},
      {"numbers going back", {{' ', "a", 5, 5}, {'-', "b", 3, 0}, {'+', "c", 0, 1}}},
      {"other kinds", {{'\\', "x", 0, 0}, {0, "y", 2, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectLines(HunkLines(c.lines), c.lines);
  }
}

TEST(HunkLinesTest, ASideFirstSeenLateNumbersFromItsFirstLine) {
  std::vector<std::pair<char, std::string>> lines;
  // These 67 lines create three marks before any old number is known. The first '-' line, numbered
  // 17, must fill them in, or reading it from the mark at 64 would give 0.
  for (size_t i = 0; i < 2 * HunkLines::kMarkStride + 3; ++i) lines.emplace_back('+', "new");
  for (int i = 0; i < 4; ++i) lines.emplace_back('-', "old");
  lines.emplace_back(' ', "same");
  const std::vector<DiffLine> want = numbered(lines, 17, 3);
  expectLines(HunkLines(want), want);
}

TEST(HunkLinesTest, ResizeKeepsTheFirstLinesAndNumbersOn) {
  const std::vector<DiffLine> all = awkwardLines();
  HunkLines lines(all);
  // Keeps 33 lines, so the cut falls one line past the second mark and the line added next depends
  // on next_ being wound back.
  const size_t keep = HunkLines::kMarkStride + 1;
  lines.resize(keep);
  std::vector<std::pair<char, std::string>> kept;
  for (size_t i = 0; i < keep; ++i) kept.emplace_back(all[i].Kind, all[i].Text);
  expectLines(lines, numbered(kept, 40, 1));
  kept.emplace_back(' ', "after");
  const std::vector<DiffLine> want = numbered(kept, 40, 1);
  lines.push_back(want.back());
  expectLines(lines, want);
  lines.clear();
  EXPECT_TRUE(lines.empty());
  // Old numbers began at 40 before; after clear() the side starts afresh at 1.
  lines.push_back(DiffLine{'-', "again", 1, 0});
  expectLines(lines, {{'-', "again", 1, 0}});
}

}  // namespace
}  // namespace larkspire::model
