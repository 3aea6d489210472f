// The diff viewer's unified and side-by-side rows.

#include "views/framework/diff_rows.h"

#include <gtest/gtest.h>

namespace larkspire::views {
namespace {

// Numbers left at zero suit the tests that compare only texts and kinds. Kind keeps the character
// itself as a byte, so '+' , '-' and ' ' are what the row builders see.
model::DiffLine line(char kind, std::string text, int64_t oldNo = 0, int64_t newNo = 0) {
  return {static_cast<uint8_t>(kind), std::move(text), oldNo, newNo};
}

model::Diff diffOf(std::vector<std::vector<model::DiffLine>> hunks) {
  model::Diff d;
  // Headers count from 1 while the rows' Index counts from 0, so the hunk with Index 0 has the
  // header "@@ -1 +1 @@". Each header differs, which lets a text comparison catch a row that reads
  // the wrong hunk.
  for (size_t i = 0; i < hunks.size(); ++i) {
    model::Hunk h;
    h.Header = "@@ -" + std::to_string(i + 1) + " +" + std::to_string(i + 1) + " @@";
    h.Lines = std::move(hunks[i]);
    d.Hunks.push_back(std::move(h));
  }
  return d;
}

// A split row as "left|right" texts with their indexes, "H" for a header.
std::string shape(const splitRow& r) {
  if (r.header()) return "H";
  auto side = [](const model::DiffLine& l, int i) {
    // A Kind of 0 means that this side of the row has no line, and its index is then left out.
    // Context lines do print theirs, which is -1 on both sides, hence "c-1|c-1".
    return l.Kind == 0 ? std::string("_") : l.Text + std::to_string(i);
  };
  return side(r.Left, r.LeftIndex) + "|" + side(r.Right, r.RightIndex);
}

TEST(DiffRowsTest, SplitRowsPairRunsBetweenContextLines) {
  struct Case {
    const char* name;
    std::vector<model::DiffLine> lines;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"added only", {line('+', "x"), line('+', "y")}, {"H", "_|x0", "_|y1"}},
      {"removed only", {line('-', "a")}, {"H", "a0|_"}},
      {"removed, context, added",
       {line('-', "a"), line(' ', "c"), line('+', "b")},
       {"H", "a0|_", "c-1|c-1", "_|b2"}},
      {"two removed then three added",
       {line('-', "a"), line('-', "b"), line('+', "x"), line('+', "y"), line('+', "z")},
       {"H", "a0|x2", "b1|y3", "_|z4"}},
      {"interleaved in one block",
       {line('+', "x"), line('-', "a"), line('+', "y")},
       {"H", "a1|x0", "_|y2"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const splitRow& r : buildSplitRows(nullptr, diffOf({c.lines}))) got.push_back(shape(r));
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(DiffRowsTest, OnlyPairedLinesGetWordSpans) {
  // Row 0 is the header, so line n of the hunk is row n + 1. Two removed lines meet one added
  // line: rows 1 and 3 are partners, "gone" in row 2 has none, and row 4 is context.
  const model::Diff d = diffOf(
      {{line('-', "int a = 1;"), line('-', "gone"), line('+', "int a = 2;"), line(' ', "same")}});
  const std::vector<diffRow> rows = buildDiffRows(nullptr, d);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_TRUE(rows[0].header());
  EXPECT_FALSE(rows[1].Words.empty()) << "paired with the first added line";
  EXPECT_TRUE(rows[2].Words.empty()) << "no partner";
  EXPECT_FALSE(rows[3].Words.empty());
  EXPECT_TRUE(rows[4].Words.empty());
  bool changed = false;
  // The span must be exactly "2", so the digit has to be split from the semicolon after it and
  // from the unchanged words before it.
  for (const model::WordSpan& w : rows[3].Words) changed |= w.Changed && w.Text == "2";
  EXPECT_TRUE(changed);

  const std::vector<splitRow> split = buildSplitRows(nullptr, d);
  // One row fewer than the unified five, since the paired lines share row 1. "gone" takes row 2
  // and the context line row 3.
  ASSERT_EQ(split.size(), 4u);
  EXPECT_FALSE(split[1].LeftWords.empty());
  EXPECT_FALSE(split[1].RightWords.empty());
  EXPECT_TRUE(split[2].RightWords.empty());
  EXPECT_TRUE(split[3].LeftWords.empty()) << "context rows carry no spans";
}

TEST(DiffRowsTest, ACollapsedHunkKeepsOnlyItsHeader) {
  const model::Diff d = diffOf({{line('+', "a")}, {line('-', "b"), line('+', "c")}});
  // An entry of false has to act like no entry at all. Hunk 0 therefore gives its header and one
  // line, and hunk 1 its header alone, three rows in all.
  hunkCollapseMap collapsed{{1, true}, {0, false}};
  const std::vector<diffRow> rows = buildDiffRows(&collapsed, d);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Index, 0);
  EXPECT_EQ(rows[1].LineIndex, 0);
  EXPECT_TRUE(rows[2].header());
  EXPECT_EQ(rows[2].Index, 1);
  EXPECT_EQ(buildSplitRows(&collapsed, d).size(), 3u);
  EXPECT_EQ(buildDiffRows(nullptr, d).size(), 5u) << "no map: every hunk open";
}

TEST(DiffRowsTest, RowRefsReadInPlaceWhatTheTextRowsCopy) {
  // The last hunk puts the added line before the removed one, so word spans must also agree for a
  // pair in that order.
  const model::Diff d = diffOf(
      {{line(' ', "keep", 1, 1), line('-', "int a = 1;", 2, 0), line('+', "int a = 2;", 0, 2)},
       {line('-', "gone", 9, 0)},
       {line('+', "x = y;", 0, 100000), line('-', "x = z;", 100000, 0)}});
  struct Case {
    const char* name;
    hunkCollapseMap collapsed;
  };
  const std::vector<Case> cases = {
      {"every hunk open", {}},
      {"the middle hunk collapsed", {{1, true}}},
      {"the first and last collapsed", {{0, true}, {2, true}, {1, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<diffRow> full = buildDiffRows(&c.collapsed, d);
    const diffRowStore refs = buildDiffRowRefs(&c.collapsed, d);
    ASSERT_EQ(refs.size(), full.size());
    // Shared by every row of the case, so that the count checked after the loop covers them all.
    // Header rows ask for spans too, and a folded hunk's header must not add to that count.
    hunkWordSpans words;
    for (size_t i = 0; i < refs.size(); ++i) {
      SCOPED_TRACE(i);
      const diffRowRef& r = refs[i];
      EXPECT_EQ(r.header(), full[i].header());
      EXPECT_EQ(r.Index, full[i].Index);
      EXPECT_EQ(r.LineIndex, full[i].LineIndex);
      EXPECT_EQ(r.Kind, full[i].Line.Kind);
      EXPECT_EQ(diffRowText(d, r), full[i].header() ? full[i].Hunk : full[i].Line.Text);
      const model::DiffLineView l = diffRowLine(d, r);
      EXPECT_EQ(l.OldNo, full[i].Line.OldNo);
      EXPECT_EQ(l.NewNo, full[i].Line.NewNo);
      const std::vector<model::WordSpan>& got = words.of(d, r);
      ASSERT_EQ(got.size(), full[i].Words.size());
      for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].Text, full[i].Words[k].Text);
        EXPECT_EQ(got[k].Changed, full[i].Words[k].Changed);
      }
    }
    // A hunk is open when the map lacks it or holds false for it. The three cases expect 3, 2 and
    // 1, the last because only hunk 1 is mapped to false.
    size_t open = 0;
    for (size_t h = 0; h < d.Hunks.size(); ++h)
      open += !c.collapsed.count(static_cast<int>(h)) || !c.collapsed.at(static_cast<int>(h));
    EXPECT_EQ(words.hunks(), open) << "spans worked out once per hunk with lines shown";
  }

  // Rows left over from a larger diff read nothing rather than past its end.
  const model::Diff smaller = diffOf({{line('+', "only")}});
  for (const diffRowRef& r : buildDiffRowRefs(nullptr, d)) {
    if (r.Index == 0 && r.LineIndex <= 0) continue;
    EXPECT_EQ(diffRowText(smaller, r), "") << r.Index << ":" << r.LineIndex;
    hunkWordSpans words;
    EXPECT_TRUE(words.of(smaller, r).empty());
  }
}

// The unified rows one by one, as a list of every row would hold them.
std::vector<diffRowRef> rowsOneByOne(const hunkCollapseMap& collapsed, const model::Diff& diff) {
  std::vector<diffRowRef> rows;
  for (size_t i = 0; i < diff.Hunks.size(); ++i) {
    const int index = static_cast<int>(i);
    // Added before the fold is looked up, because a folded hunk still shows its header. A header
    // row has LineIndex -1 and Kind 0.
    rows.push_back(diffRowRef{index, -1, 0});
    if (collapsed.count(index) && collapsed.at(index)) continue;
    for (size_t j = 0; j < diff.Hunks[i].Lines.size(); ++j) {
      rows.push_back(diffRowRef{index, static_cast<int>(j), diff.Hunks[i].Lines.KindAt(j)});
    }
  }
  return rows;
}

TEST(DiffRowsTest, RowsKeptPerHunkReadAsTheRowsOneByOne) {
  // The hunks hold 3, 1, 0, 4 and 2 lines. All open, that makes 15 rows with headers at 0, 4, 6, 7
  // and 12; the empty hunk puts two headers side by side.
  const model::Diff d = diffOf({{line(' ', "a"), line('-', "b"), line('+', "c")},
                                {line('+', "one")},
                                {},
                                {line('-', "d"), line('-', "e"), line(' ', "f"), line('+', "g")},
                                {line(' ', "h"), line('+', "i")}});
  model::Diff cut = d;  // the first page of the diff, before "Load all"
  // Keeps the first two hunks, so each position in the cut diff means the same line in the whole
  // one. The "Load all" case depends on that.
  cut.Hunks.resize(2);
  struct Case {
    const char* name;
    model::Diff diff;
    hunkCollapseMap collapsed;
    const model::Diff* readFrom = nullptr;  // the diff the rows read, when not their own
  };
  const std::vector<Case> cases = {
      {"no hunks", {}, {}},
      {"every hunk open", d, {}},
      {"the first hunk folded", d, {{0, true}}},
      {"a middle hunk folded", d, {{3, true}, {1, false}}},
      {"the last hunk folded", d, {{4, true}}},
      {"the hunk of one line and the empty hunk folded", d, {{1, true}, {2, true}}},
      {"every hunk folded", d, {{0, true}, {1, true}, {2, true}, {3, true}, {4, true}}},
      {"only empty hunks", diffOf({{}, {}}), {}},
      {"the first page read from the whole diff after \"Load all\"", cut, {{0, true}}, &d},
      {"the whole diff after \"Load all\"", d, {{0, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<diffRowRef> want = rowsOneByOne(c.collapsed, c.diff);
    diffRowStore rows = buildDiffRowRefs(&c.collapsed, c.diff);
    // Only the source of the kinds changes. The rows still number what the cut diff gave: two
    // headers and one line with hunk 0 folded.
    if (c.readFrom) rows.readKindsFrom(c.readFrom);
    ASSERT_EQ(rows.size(), want.size());
    EXPECT_EQ(rows.empty(), want.empty());
    std::vector<int> headers;
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(rows[i], want[i]);
      EXPECT_EQ(rows.at(i), want[i]);
      EXPECT_EQ(rows.begin()[static_cast<std::ptrdiff_t>(i)], want[i]);
      // Counts back from the end to the same row i. With 15 rows, row 12 is end() - 3.
      EXPECT_EQ(*(rows.end() - static_cast<std::ptrdiff_t>(want.size() - i)), want[i]);
      if (want[i].header()) headers.push_back(static_cast<int>(i));
    }
    EXPECT_EQ(std::vector<diffRowRef>(rows.begin(), rows.end()), want) << "read in turn";
    EXPECT_EQ(rows.headerRows(), headers);
    EXPECT_TRUE(rows.inOrder());
    // The first index past the rows must throw. With no hunks that is index 0.
    EXPECT_THROW(rows.at(want.size()), std::out_of_range);
    // Equality is checked both ways between a store built from hunks and one built from a list,
    // since it must depend on the rows and not on how they are held.
    EXPECT_TRUE(rows == diffRowStore(want));
    EXPECT_TRUE(diffRowStore(want) == rows);
  }

  // Rows of one diff against those of another differ where they read apart.
  EXPECT_FALSE(buildDiffRowRefs(nullptr, d) == buildDiffRowRefs(nullptr, cut));
  // Folding hunk 3 hides its four lines, so 11 rows are compared with 15.
  hunkCollapseMap folded{{3, true}};
  EXPECT_FALSE(buildDiffRowRefs(nullptr, d) == buildDiffRowRefs(&folded, d));

  // Rows handed over as a list are kept as given, out of order too.
  const std::vector<diffRowRef> given = {{1, 0, '+'}, {0, -1, 0}, {0, 0, '-'}};
  // A line of hunk 1 comes before the header of hunk 0 here. The header is second in the list, so
  // headerRows answers position 1, not a hunk index.
  const diffRowStore kept(given);
  EXPECT_EQ(std::vector<diffRowRef>(kept.begin(), kept.end()), given);
  EXPECT_EQ(kept.headerRows(), std::vector<int>{1});
  EXPECT_FALSE(kept.inOrder());
}

}  // namespace
}  // namespace larkspire::views
