// The find bar: hits inside a line in any script and with bytes that are not
// UTF-8, the styled runs, and the match list's cache and stepping on Record.

#include "views/workbench/diff_find.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "views/session/part_fixture.h"
#include "views/workbench/diff_fixture.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

// The feature's part on the session alone.
using Record = OnePart<WorkbenchPart>;

using Ranges = std::vector<findRange>;

TEST(DiffFindRangesTest, FindsHitsOnCharacterBoundariesInAnyScript) {
  using namespace std::string_literals;
  struct Case {
    std::string name, text, query;
    Ranges want;
  } cases[] = {
      {"empty query", "abc", "", {}},
      {"empty text", "", "a", {}},
      {"mixed case, every hit", "Foo fOO foo", "FOO", {{0, 3}, {4, 7}, {8, 11}}},
      {"non-overlapping from the left", "aaa", "aa", {{0, 2}}},
      {"white space as typed", "a  b  c", "  ", {{1, 3}, {4, 6}}},
      {"two-byte letters fold", "ÄRGER ärger", "äR", {{0, 3}, {7, 10}}},
      {"Chinese", "修复错误和错误", "错误", {{6, 12}, {15, 21}}},
      // Simple case mapping: the dotless ı is no i, and I lowers to i.
      {"dotless i is its own letter", "KAPI kapı", "ı", {{8, 10}}},
      {"capital I is no dotless i", "KAPI kapı", "I", {{3, 4}}},
      // İ lowers to the one-byte i: offsets would shift, so the case counts.
      {"dotted capital I: case as typed", "İstanbul ISTANBUL", "stan", {{2, 6}}},
      {"dotted capital I: other case unmatched", "İstanbul", "STAN", {}},
      // ẞ (three bytes) lowers to ß (two): the query is matched as typed.
      {"capital sharp s in the query", "straße STRAẞE", "ẞ", {{12, 15}}},
      {"sharp s is not ss", "STRASSE straße", "SS", {{4, 6}}},
      {"combining mark stays with the text", "cafe\u0301 CAFÉ", "café", {{7, 12}}},
      {"a bare combining mark is a character", "e\u0301e", "\u0301", {{1, 3}}},
      {"invalid byte counts as a character", "x\xFFY", "\xFFy", {{1, 3}}},
      {"no hit inside a character", "\xE6\x97\xA5", "\x97", {}},
      {"stray continuation after a character", "é\xA9", "\xA9", {{2, 3}}},
      {"truncated sequence",
       "\xE6\x97"
       "A",
       "\x97"
       "a",
       {{1, 3}}},
      {"NUL bytes", "a\0B\0b"s, "\0b"s, {{1, 3}, {3, 5}}},
  };
  for (const Case& c : cases) EXPECT_EQ(diffFindRanges(c.text, c.query), c.want) << c.name;
}

TEST(DiffFindRangesTest, RowsMatchIgnoringCaseEvenWhereHitsCannot) {
  EXPECT_TRUE(lineContainsLower("İstanbul", lowerText("STAN")));
  EXPECT_TRUE(lineContainsLower("Ärger", lowerText("äRG")));
  EXPECT_FALSE(lineContainsLower("kapı", lowerText("KAPI")));
  EXPECT_FALSE(lineContainsLower("anything", ""));
  EXPECT_TRUE(lineContainsLower("Some ASCII Line", "ascii l"));
  EXPECT_FALSE(lineContainsLower("ASCII", "ascii!"));
  EXPECT_FALSE(lineContainsLower("plain", "pl\xC3\xA4in"));
  EXPECT_EQ(lowerText("A\xFF\xC3Ä"), "a\xFF\xC3ä") << "bytes that are not UTF-8 stay";
}

TEST(DiffFindSpansTest, CutsAtWordsAndHitsAndCoversTheLine) {
  const std::vector<model::WordSpan> words = {{"hello ", false}, {"world", true}, {"!!!", true}};
  // The last word reaches past the text and is clipped.
  const auto runs = diffFindSpans("hello world!", words, {{4, 7}});
  const std::vector<findRun> want = {{"hell", false, false},
                                     {"o ", false, true},
                                     {"w", true, true},
                                     {"orld", true, false},
                                     {"!", true, false}};
  EXPECT_EQ(runs, want);
  EXPECT_EQ(diffFindSpans("plain", {}, {}), (std::vector<findRun>{{"plain", false, false}}));
  EXPECT_EQ(diffFindSpans("ab", {}, {{0, 2}}), (std::vector<findRun>{{"ab", false, true}}));
}

class DiffFindAppTest : public ::testing::Test {
 protected:
  DiffFindAppTest() : app_(newOnePart(&host_, registerWorkbench)) {
    model::Diff d;
    d.Path = "a.txt";
    model::Hunk h1;
    h1.Header = "@@ -1,3 +1,3 @@ needle in header";
    h1.Lines = {diffLine('-', "old Needle"), diffLine('+', "new needle"), diffLine(' ', "context")};
    model::Hunk h2;
    h2.Header = "@@ -9 +9 @@";
    h2.Lines = {diffLine(' ', "NEEDLE ctx")};
    d.Hunks = {h1, h2};
    app_->selectPath("a.txt");
    app_->gitDiff = d;
    app_->setGitDiffRows(buildDiffRowRefs(nullptr, d));
  }
  FakeHost host_;
  std::unique_ptr<Record> app_;
};

TEST_F(DiffFindAppTest, MatchesFollowTheLayoutAndTheCollapseState) {
  app_->openDiffFind();
  app_->setDiffFindQuery("  NEEDLE ");
  // unified: header 0, lines 1..3, header 4, line 5
  EXPECT_EQ(app_->diffFindMatches(), (std::vector<int>{1, 2, 5}));
  app_->setGitDiffSplit(true);
  // split: header 0, (old, new) 1, context 2, header 3, context 4
  EXPECT_EQ(app_->diffFindMatches(), (std::vector<int>{1, 4}));
  app_->setGitDiffSplit(false);
  app_->toggleHunkCollapsed(0);
  EXPECT_EQ(app_->diffFindMatches(), (std::vector<int>{2}));
}

TEST_F(DiffFindAppTest, TheCacheKeyDecidesWhenToRecompute) {
  app_->openDiffFind();
  app_->setDiffFindQuery("needle");
  ASSERT_EQ(app_->diffFindMatches().size(), 3u);
  const auto rows = app_->gitDiffRowsShared;
  app_->gitDiffRowsShared =  // rows changed behind the key's back
      std::make_shared<const diffRowStore>(
          std::vector<diffRowRef>(rows->begin(), rows->begin() + 1));
  app_->setDiffFindQuery(" needle\t");
  EXPECT_EQ(app_->diffFindMatches().size(), 3u) << "same trimmed query, same key: cached";
  app_->gitDiffLoad.cancel();  // the load moved on
  EXPECT_TRUE(app_->diffFindMatches().empty());
  EXPECT_TRUE(app_->gitDiffFindRows.has_value()) << "an empty result is cached too";
  app_->gitDiffRowsShared = rows;
  EXPECT_TRUE(app_->diffFindMatches().empty());
  app_->gitRepo = model::Repo{};
  app_->gitRepo->ID = "other";
  EXPECT_EQ(app_->diffFindMatches().size(), 3u) << "another repository";

  // Closing forgets the rows, not the key: reopening computes afresh.
  app_->closeDiffFind();
  EXPECT_FALSE(app_->gitDiffFindRows.has_value());
  EXPECT_TRUE(app_->gitDiffFindQuery.empty());
  app_->openDiffFind();
  app_->setDiffFindQuery("   ");
  EXPECT_TRUE(app_->diffFindMatches().empty());
  EXPECT_FALSE(app_->gitDiffFindRows.has_value()) << "a blank query leaves the cache alone";
}

TEST_F(DiffFindAppTest, SteppingWrapsAroundAndTheCurrentMatchIsClamped) {
  app_->closeDiffFind();
  app_->selectPath({});
  app_->openDiffFind();
  EXPECT_FALSE(app_->gitDiffFindOpen) << "no file selected";
  app_->selectPath("a.txt");
  app_->openDiffFind();
  ASSERT_TRUE(app_->gitDiffFindOpen);
  app_->setDiffFindQuery("needle");
  app_->gitDiffFindReveal = false;
  app_->gitDiffFindAt = 2;
  app_->findAdjacentDiffMatch(+1);
  EXPECT_EQ(app_->gitDiffFindAt, 0);
  EXPECT_TRUE(app_->gitDiffFindReveal);
  app_->findAdjacentDiffMatch(-1);
  EXPECT_EQ(app_->gitDiffFindAt, 2);
  app_->findAdjacentDiffMatch(-7);  // a remainder of 1
  EXPECT_EQ(app_->gitDiffFindAt, 1);

  // Collapsing the hunk of the current match shrinks the list under it.
  app_->gitDiffFindAt = 2;
  app_->toggleHunkCollapsed(1);
  app_->syncDiffFind();
  EXPECT_EQ(app_->gitDiffFindAt, 1);
  app_->setDiffFindQuery("absent");
  EXPECT_EQ(app_->gitDiffFindAt, 0);
  app_->findAdjacentDiffMatch(+1);
  EXPECT_EQ(app_->gitDiffFindAt, 0);
}

}  // namespace
}  // namespace larkspire::views
