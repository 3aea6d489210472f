/*
 * Checks the path functions against real folders and links in a scratch tree. Expected values come
 * from Tree::at, whose root is already link-resolved, so plain string equality is enough. Home
 * expansion is tested by replacing HOME for the length of a scope.
 */
#include "projects/paths.h"

#include <gtest/gtest.h>

#include "projects/tree_fixture.h"
#include "testing/scoped_env.h"

namespace larkspire::projects {
namespace {

TEST(ProjectPaths, RealpathResolvesLinksAndCleansWhatDoesNotExist) {
  Tree t;
  t.mkdir("real/sub");
  t.link(t.at("real"), "link");
  EXPECT_EQ(realpath(t.at("link/sub")), t.at("real/sub"));
  EXPECT_EQ(realpath(t.at("link/./sub/../sub/")), t.at("real/sub"));
  // Nothing here exists, so only the text is cleaned: the doubled and trailing slashes go, and
  // ".." removes "place".
  EXPECT_EQ(realpath("/no/such//place/../x/"), "/no/such/x");
}

TEST(ProjectPaths, LetterCaseKeepsFoldersApart) {
  Tree t;
  t.mkdir("src/App");
  t.mkdir("src/app");
  t.link(t.at("src/App"), "alias");
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {t.at("src/App"), t.at("src/app"), false}, {t.at("src/App"), t.at("SRC/App"), false},
      {t.at("src/App"), t.at("alias"), true},    {t.at("src/App"), t.at("src/x/../App/"), true},
      {t.at("alias"), t.at("src/app"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    EXPECT_EQ(samePath(c.a, c.b), c.same);
    // The unrelated first element makes a match depend on searching past the start of the list.
    EXPECT_EQ(containsPath({t.at("elsewhere"), c.a}, c.b), c.same);
  }
}

TEST(ProjectPaths, HomeExpansion) {
  Tree t;
  t.mkdir("home/code");
  {
    testing::ScopedEnv home("HOME", t.at("home").c_str());
    EXPECT_EQ(expandHome("~"), t.at("home"));
    EXPECT_EQ(expandHome("~/code"), t.at("home/code"));
    EXPECT_EQ(expandHome("~\\code"), t.at("home/code"));
    EXPECT_EQ(expandHome("~other/code"), "~other/code");
    EXPECT_EQ(expandHome("/x/~/y"), "/x/~/y");
    EXPECT_EQ(normPath("~/code/../code/"), t.at("home/code"));
    EXPECT_TRUE(containsPath({"~/code"}, t.at("home/code")));
    // Only the letter case differs from the entry above, and that is enough to make it another
    // folder.
    EXPECT_FALSE(containsPath({"~/Code"}, t.at("home/code")));
  }
  testing::ScopedEnv noHome("HOME", nullptr);
  EXPECT_EQ(expandHome("~/code"), "~/code");
}

TEST(ProjectPaths, DirExists) {
  Tree t;
  t.mkdir("dir");
  t.write("f", "x");
  t.link(t.at("dir"), "dirlink");
  // Nothing creates "gone", so this link exists but following it fails.
  t.link(t.at("gone"), "dangling");
  struct Case {
    std::string path;
    bool exists;
  } cases[] = {
      {t.at("dir"), true},   {t.at("dirlink"), true},   {t.at("f"), false},
      {t.at("gone"), false}, {t.at("dangling"), false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(dirExists(c.path), c.exists) << c.path;
}

}  // namespace
}  // namespace larkspire::projects
