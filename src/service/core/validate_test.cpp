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
  EXPECT_FALSE(err->Err);
  EXPECT_EQ(err->what(), "git.tag: invalid tag name");
}

// Names and revisions are trimmed before the test, as git's own refusal does;
// file names are literal.
TEST(ServiceValidateTest, OptionLikeNamesAndPaths) {
  struct Case {
    std::string value;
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
    EXPECT_EQ(static_cast<bool>(err), c.name);
    if (err) {
      EXPECT_EQ(err->Code, "validation");
      EXPECT_EQ(err->what(), "git.reset: invalid revision");
    }
  }
}

}  // namespace
}  // namespace larkspire::service
