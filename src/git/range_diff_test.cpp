/*
 * Feeds ParseRangeDiff and ValidateRangeRev fixed text and compares complete results, so neither
 * Git nor a repository is needed.
 */
#include "git/range_diff.h"

#include <gtest/gtest.h>

namespace larkspire::git {
namespace {

TEST(RangeDiffTest, ParsesPairLinesAndKeepsTheRest) {
  const std::string out =
      "1:  a1b2c3d = 1:  a1b2c3d Keep this\r\n"
      "2:  b2c3d4e ! 2:  f0f0f0f Fix the parser  \n"
      "    @@ Metadata\n"
      "    -Fix the parser\n"
      "3:  c3d4e5f < -:  ------- Gone\n"
      "-:  ------- > 3:  0123abc\n";
  RangeDiff got = ParseRangeDiff("o1..o2", "n1..n2", out);
  EXPECT_EQ(got.OldRange, "o1..o2");
  EXPECT_EQ(got.NewRange, "n1..n2");
  EXPECT_EQ(got.Raw, out);
  // Raw loses the carriage return of the first line but keeps the trailing spaces of the second,
  // while Subject loses both. The indented lines give no entry, and a side printed as dashes gives
  // index 0 and an empty hash.
  const std::vector<RangeDiffEntry> want = {
      {"=", 1, 1, "a1b2c3d", "a1b2c3d", "Keep this", "1:  a1b2c3d = 1:  a1b2c3d Keep this"},
      {"!", 2, 2, "b2c3d4e", "f0f0f0f", "Fix the parser",
       "2:  b2c3d4e ! 2:  f0f0f0f Fix the parser  "},
      {"<", 3, 0, "c3d4e5f", "", "Gone", "3:  c3d4e5f < -:  ------- Gone"},
      {">", 0, 3, "", "0123abc", "", "-:  ------- > 3:  0123abc"},
  };
  EXPECT_EQ(got.Entries, want);
}

TEST(RangeDiffTest, RefusesRevisionsThatAreNotOneRevision) {
  struct Case {
    std::string rev;
    std::string want;  // empty: valid
  } cases[] = {
      {"abc123", ""},
      {"HEAD~2", ""},
      {"", "empty revision"},
      {" abc", "revision \" abc\" has surrounding whitespace"},
      {"a b", "revision \"a b\" contains whitespace"},
      {std::string("a\0b", 3), "revision \"a\\x00b\" contains whitespace"},
      {"--output=x", "revision \"--output=x\" looks like an option"},
      {"a..b", "revision \"a..b\" must be a single revision"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rev);
    base::Err err = ValidateRangeRev(c.rev);
    if (c.want.empty()) {
      EXPECT_FALSE(err);
    } else {
      ASSERT_TRUE(err);
      // Comparing the text pins the order of the checks: " abc" would also fail the test for
      // whitespace inside, yet must be reported as surrounding whitespace.
      EXPECT_EQ(err.what(), c.want);
    }
  }
}

}  // namespace
}  // namespace larkspire::git
