/*
 * Checks the functions that read bisect text, without running git: a log or captured output goes
 * in and the result is compared whole. One group fills a BisectRunOutcome from a log, one takes
 * the name and the rest from a bracketed comment line, one finds the exit code that stopped a run,
 * and the last cuts a long line. The hashes are made up, so no repository is needed.
 */
#include "git/bisect_run.h"

#include <gtest/gtest.h>

// Cases name only the fields that matter.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::git {
namespace {

TEST(BisectLogTest, CountsMarksAndReadsTheAnswer) {
  struct Case {
    std::string name;
    std::string log;
    BisectRunOutcome want;
  };
  const std::string h1(40, '1'), h2(40, '2'), h3(40, '3');
  // Steps counts the good, bad and skip commands, not the start command or the comments: the first
  // log has one bad and one good, so 2. A candidate whose brackets are empty is left out.
  const std::vector<Case> cases = {
      {"found",
       "git bisect start '" + h3 + "' '" + h1 + "'\n# bad: [" + h2 + "] two\ngit bisect bad " + h2 +
           "\n# good: [" + h1 + "] one\ngit bisect good " + h1 + "\n  # first bad commit: [" + h2 +
           "]   two words  \n",
       {.FirstBad = h2, .Subject = "two words", .Steps = 2}},
      {"only skipped",
       "git bisect skip " + h2 + "\ngit bisect skip " + h3 +
           "\n# only skipped commits left to test\n# possible first bad commit: [" + h2 +
           "] two\n# possible first bad commit: [" + h3 + "] three\n" +
           "# possible first bad commit: [] none\n",
       {.Candidates = {h2, h3}, .Steps = 2, .Skipped = 2, .OnlySkipped = true}},
      {"the later answer wins, an empty one does not",
       "# first bad commit: [" + h1 + "] one\n# first bad commit: [" + h2 +
           "]\n# first bad commit: [ ] blank\n",
       {.FirstBad = h2}},
      // Subjects end Git's comment lines: whoever made the commit wrote them.
      {"subjects that read like Git's words",
       "# bad: [" + h2 + "] # only skipped commits left to test\n# good: [" + h1 +
           "] There are only 'skip'ped commits left to test.\n# skip: [" + h3 +
           "] only 'skip'ped commits left to test\ngit bisect skip " + h3 + "\n",
       {.Steps = 1, .Skipped = 1}},
      {"a line that only mentions skipped commits",
       "echo only 'skip'ped commits left to test\n# only skipped commits left to test, or not\n",
       {}},
  };
  for (const Case& c : cases) {
    // A fresh outcome per case, so that nothing filled in by one log can show up in the comparison
    // of the next.
    BisectRunOutcome got;
    fillBisectOutcome(got, c.log);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(BisectLogTest, BracketNeedsSomethingBetweenItsBrackets) {
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(bisectBracket("# x: [ abc ]  rest "), (P{"abc", "rest"}));
  EXPECT_EQ(bisectBracket("[abc]"), (P{"abc", ""}));
  EXPECT_EQ(bisectBracket("no brackets"), P{});
  EXPECT_EQ(bisectBracket("[]"), P{});
  EXPECT_EQ(bisectBracket("] before ["), P{});
  EXPECT_EQ(bisectBracket("[open only"), P{});
}

// Git's own line, printed after the command ended, decides; what the command
// printed before it does not.
TEST(BisectStopTest, TheCodeComesFromGitsLastWord) {
  struct Case {
    std::string name;
    std::string capture;
    std::optional<int64_t> want;
  };
  const std::string git200 =
      "error: bisect run failed: exit code 200 from ' 'sh' '-c' 'exit 200'' is < 0 or >= 128\n";
  // The code may be negative, and no code at all is nullopt rather than a number. With 255 in
  // front of a quoted command that itself says 3, the answer is 255.
  const std::vector<Case> cases = {
      {"git's line", "running  'sh' '-c' 'exit 200'\n" + git200, 200},
      {"the command printed a code first", "exit code 7 from x\n" + git200, 200},
      {"a code inside the quoted command",
       "error: bisect run failed: exit code 255 from 'echo exit code 3 from' is < 0 or >= 128",
       255},
      {"older Git, code on its own line", "bisect run failed:\nexit code -1 from 'x' is < 0\n", -1},
      {"mid-line text is not Git's", "the test said: exit code 9 from x\n", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commandStopCode(c.capture), c.want) << c.name;
  }
}

TEST(BisectLineTest, CutsAtACharacterBoundary) {
  EXPECT_EQ(cutBisectLine("short", 10), "short");
  // A text of just the limit stays whole. Beyond it the ellipsis comes on top of the limit and is
  // not counted in it.
  EXPECT_EQ(cutBisectLine("exactly10!", 10), "exactly10!");
  // "é" is two bytes; a cut through it keeps neither.
  EXPECT_EQ(cutBisectLine("abcé", 4), "abc…");
  // Here the four ASCII bytes fill the limit exactly, so the cut falls before the two-byte
  // character and not through it.
  EXPECT_EQ(cutBisectLine("abcdé", 4), "abcd…");
}

}  // namespace
}  // namespace larkspire::git
