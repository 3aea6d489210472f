/*
 * Matches the two patterns against sample Git output and compares the captured groups, searching
 * inside longer text for the bisect phrase and matching whole lines for range-diff pairs.
 */
#include "git/patterns.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

namespace larkspire::git {
namespace {

TEST(PatternsTest, BisectExitCode) {
  std::string code;
  EXPECT_TRUE(
      RE2::PartialMatch("bisect found first bad commit\nrunning 'make'\nEXIT CODE 3 FROM make",
                        BisectExitCodePattern(), &code));
  EXPECT_EQ(code, "3");
  EXPECT_TRUE(RE2::PartialMatch("exit code -1 from 'x'", BisectExitCodePattern(), &code));
  EXPECT_EQ(code, "-1");
  // The number is required, so the phrase without one must not match.
  EXPECT_FALSE(RE2::PartialMatch("exit code from", BisectExitCodePattern()));
}

TEST(PatternsTest, RangeDiffPairLine) {
  std::string oldPos, oldHash, sign, newPos, newHash, subject;
  ASSERT_TRUE(RE2::FullMatch("1:  a1b2c3d ! 1:  e4f5a6b Fix the parser", RangeDiffPairPattern(),
                             &oldPos, &oldHash, &sign, &newPos, &newHash, &subject));
  EXPECT_EQ(oldPos, "1");
  EXPECT_EQ(oldHash, "a1b2c3d");
  EXPECT_EQ(sign, "!");
  EXPECT_EQ(newPos, "1");
  EXPECT_EQ(newHash, "e4f5a6b");
  EXPECT_EQ(subject, "Fix the parser");

  ASSERT_TRUE(RE2::FullMatch("-:  ------- > 2:  0123abc", RangeDiffPairPattern(), &oldPos, &oldHash,
                             &sign, &newPos, &newHash, &subject));
  EXPECT_EQ(oldPos, "-");
  EXPECT_EQ(sign, ">");
  // The strings are reused from the first match, so this shows that a missing subject clears the
  // old one instead of leaving "Fix the parser".
  EXPECT_EQ(subject, "");
  EXPECT_FALSE(RE2::FullMatch("    @@ -1,3 +1,3 @@", RangeDiffPairPattern()));
}

}  // namespace
}  // namespace larkspire::git
