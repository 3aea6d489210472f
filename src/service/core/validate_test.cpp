/*
 * Checks the error built for bad arguments, then runs tables of names and paths through the plain
 * tests and the Refuse functions built on them, so that the two cannot drift apart.
 */
#include "service/core/validate.h"

#include <gtest/gtest.h>

#include <string>

#include "apperr/error.h"

namespace larkspire::service {
namespace {

TEST(ServiceValidateTest, InvalidCarriesTheValidationCodeOpAndMessage) {
  auto err = apperr::AsError(Invalid("git.tag", "invalid tag name"));
  ASSERT_TRUE(err);
  EXPECT_EQ(err->Code, "validation");
  EXPECT_EQ(err->Op, "git.tag");
  EXPECT_EQ(err->Msg, "invalid tag name");
  // The refusal starts here and wraps no underlying error.
  EXPECT_FALSE(err->Err);
  EXPECT_EQ(err->what(), "git.tag: invalid tag name");
}

// Names and revisions are trimmed before the test, as git's own refusal does;
// file names are literal.
TEST(ServiceValidateTest, OptionLikeNamesAndPaths) {
  struct Case {
    std::string value;
    // The two answers differ for values with white space before the dash: "  -f" is an option as a
    // name but an ordinary file as a path.
    bool name, path;
  } cases[] = {
      {"main", false, false},     {"feature/x-y", false, false},
      {"", false, false},         {"a-", false, false},
      {"-", true, true},          {"--upload-pack=touch /tmp/x", true, true},
      {"-rf", true, true},        {"  -f", true, false},
      {"\t--all\n", true, false}, {" lead", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(OptionLike(c.value), c.name);
    EXPECT_EQ(OptionLikePath(c.value), c.path);
    auto err = apperr::AsError(RefuseOptionLike("git.reset", c.value, "invalid revision"));
    // The refusal must follow the name column, not the path one, so "  -f" is refused here too.
    EXPECT_EQ(static_cast<bool>(err), c.name);
    if (err) {
      EXPECT_EQ(err->Code, "validation");
      EXPECT_EQ(err->what(), "git.reset: invalid revision");
    }
  }
}

// Paths inside the work tree are checked as given: ".git" as any component
// in any case, and any control character, are refused; blanks are names.
TEST(ServiceValidateTest, UnsafeRepoPaths) {
  struct Case {
    std::string path;
    // Kept apart because a path can fail one test alone: ".git\n" holds a control character, yet
    // its component is not equal to ".git". The row with a NUL passes its length of 3, as the
    // string would otherwise end after "a".
    bool control, gitFolder;
  } cases[] = {
      {"lib", false, false},
      {" lead.bin", false, false},
      {"a.gitx/b", false, false},
      {"x.git", false, false},
      {".git", false, true},
      {".git/hooks/x", false, true},
      {"deep/.GiT/config", false, true},
      {"a/.git/", false, true},
      {"a\rb", true, false},
      {"docs\r", true, false},
      {"a\tb", true, false},
      {std::string("a\0b", 3), true, false},
      {"a\x7f", true, false},
      {".git\n", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(HasControlCharacter(c.path), c.control);
    EXPECT_EQ(NamesGitFolder(c.path), c.gitFolder);
    // Either test is enough for a refusal, so ".git\n" is still refused through its line break.
    EXPECT_EQ(static_cast<bool>(RefuseUnsafeRepoPath("git.op", c.path, "invalid path")),
              c.control || c.gitFolder);
  }
}

}  // namespace
}  // namespace larkspire::service
