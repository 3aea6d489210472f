/*
 * Checks the path helpers against literal expected results, AbsPath against the real current
 * folder, and EvalSymlinks on a path that does not exist.
 */
#include "base/path.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace larkspire::base {
namespace {

TEST(PathTest, CleanFollowsTheLexicalRules) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", "."},
      {"/", "/"},
      {"//usr///bin/", "/usr/bin"},
      {"/usr/local/bin/../bin/git", "/usr/local/bin/git"},
      {"/../x", "/x"},
      {"a/./b/..", "a"},
      {"../../a", "../../a"},
      {"a/../..", ".."},
      {"./", "."},
  };
  for (const auto& c : cases) {
    // Adds the input to a failure message, since the cases share one expectation.
    SCOPED_TRACE(c.in);
    EXPECT_EQ(CleanPath(c.in), c.out);
  }
}

TEST(PathTest, JoinBaseAndAbs) {
  EXPECT_EQ(JoinPath("/repo", ".git"), "/repo/.git");
  EXPECT_EQ(JoinPath("/repo/sub", "../.git"), "/repo/.git");
  EXPECT_EQ(JoinPath("", "x/"), "x");
  EXPECT_EQ(SplitPath("a//b/"), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(SplitPath(""), (std::vector<std::string>{""}));
  EXPECT_EQ(BaseName("/a/b/"), "b");
  EXPECT_EQ(BaseName("///"), "/");
  EXPECT_EQ(BaseName(""), ".");
  char cwd[4096];
  ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
  // The x is cancelled by the "..", leaving y directly under the current folder, so the same join
  // must come out.
  EXPECT_EQ(AbsPath("x/../y").value(), JoinPath(cwd, "y"));
  EXPECT_EQ(AbsPath("/a//b").value(), "/a/b");
  EXPECT_FALSE(EvalSymlinks("/definitely/not/here"));
}

}  // namespace
}  // namespace larkspire::base
