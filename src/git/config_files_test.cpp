/*
 * Checks how include paths and attributes file names are taken out of config text, and how config
 * files are read together with what they include. The first two tests work on literal text and set
 * HOME, so that a leading "~/" gives a known path. The last one rewrites its files in a temporary
 * folder between reads, so its steps depend on their order.
 */
#include "git/config_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

namespace larkspire::git {
namespace {

TEST(ConfigFilesTest, IncludesAreFoundInEverySectionThatIncludes) {
  testing::ScopedEnv home("HOME", "/home/u");
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      {"include", "[include]\n\tpath = extra.config\n", {"/etc/git/extra.config"}},
      {"includeIf whatever its condition, in any letter case",
       "[IncludeIf \"gitdir:/w/\"]\n\tPATH = /abs/work.config\n",
       {"/abs/work.config"}},
      {"a quoted value with a comment after it",
       "[include]\npath = \"~/my config\" ; mine\n",
       {"/home/u/my config"}},
      {"a key on the header's line", "[include] path = a\n", {"/etc/git/a"}},
      {"other sections and keys",
       "[core]\n\tpath = no\n[include]\n\tnopath = no\n# path = no\n",
       {}},
      {"a section after the include", "[include]\npath = a\n[user]\npath = b\n", {"/etc/git/a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second argument is the including file: its folder turns "extra.config" into
    // "/etc/git/extra.config".
    EXPECT_EQ(ConfigIncludes(c.text, "/etc/git/config"), c.want);
  }
}

// Every attributes file a config names is looked at; a relative one, which
// depends on where git runs, cannot be.
TEST(ConfigFilesTest, UserAttributesFilesAreEveryOneTheConfigsName) {
  testing::ScopedEnv home("HOME", "/home/u");
  // The middle file is missing, so it adds no name; the others answer in the order of the configs.
  const std::vector<ConfigText> named = {
      {"/etc/gitconfig", "[core]\n\tattributesFile = ~/attrs\n"},
      {"/home/u/.gitconfig", std::nullopt},
      {"/r/.git/config", "[Core]\n\tAttributesFile = \"/srv/attrs\"\n"},
  };
  EXPECT_EQ(UserAttributesFiles(named), (std::vector<std::string>{"/home/u/attrs", "/srv/attrs"}));
  // An empty list means no config names a file; none is kept for a name that cannot be resolved.
  EXPECT_EQ(UserAttributesFiles({}), std::vector<std::string>{});
  EXPECT_FALSE(UserAttributesFiles({{"/r/.git/config", "[core]\nattributesfile = attrs\n"}}));
}

// Included files are read after the file that includes them, to git's depth
// (a loop ends there); a missing one reads as missing, a folder or an
// oversized file fails the read.
TEST(ConfigFilesTest, ReadsIncludedFilesAndRefusesWhatIsNoConfigFile) {
  testing::TempDir dir;
  const std::string top = dir.Join("top"), inc = dir.Join("inc");
  ASSERT_FALSE(base::WriteFileAtomic(top, "[include]\n\tpath = inc\n\tpath = gone\n"));
  ASSERT_FALSE(base::WriteFileAtomic(inc, "[core]\n\tuseReplaceRefs = false\n"));
  auto read = ReadConfigFiles({top, "/dev/null"});
  ASSERT_TRUE(read);
  // Four entries: top, its includes inc and gone, then /dev/null, so includes come before the next
  // listed file.
  ASSERT_EQ(read->size(), 4u);
  EXPECT_EQ((*read)[1], (ConfigText{inc, "[core]\n\tuseReplaceRefs = false\n"}));
  EXPECT_EQ((*read)[2], (ConfigText{dir.Join("gone"), std::nullopt}));
  EXPECT_EQ((*read)[3], (ConfigText{"/dev/null", ""}));

  ASSERT_FALSE(base::WriteFileAtomic(inc, "[include]\n\tpath = top\n"));
  EXPECT_TRUE(ReadConfigFiles({top})) << "a loop of includes ends at git's depth";
  // Each read of inc names it twice more, 1, 2, 4, 8 and so on, which passes the bound on files.
  ASSERT_FALSE(base::WriteFileAtomic(inc, "[include]\n\tpath = inc\n\tpath = inc\n"));
  EXPECT_FALSE(ReadConfigFiles({inc})) << "includes that double at every depth are not read";

  EXPECT_FALSE(ReadConfigFiles({dir.Path()}));
  // One byte over the limit, and all of it a comment, so only the size can fail the read.
  ASSERT_FALSE(base::WriteFileAtomic(inc, std::string(kMaxConfigBytes + 1, '#')));
  EXPECT_FALSE(ReadConfigFiles({inc}));
}

}  // namespace
}  // namespace larkspire::git
