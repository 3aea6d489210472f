/*
 * Runs a table of values through the refusal and checks its exact message.
 */
#include "git/args.h"

#include <gtest/gtest.h>

namespace larkspire::git {
namespace {

TEST(ArgsTest, RefusesOptionLikeValues) {
  struct Case {
    std::string value;
    bool refused;
  } cases[] = {
      {"main", false}, {"feature/x-y", false},
      {"", false},     {"a-", false},
      {"-", true},     {"--upload-pack=touch /tmp/x", true},
      {"  -f", true},  {"\t--all\n", true},
  };
  // "\t--all\n" trims to "--all" and is refused, while "a-" passes because its dash is not the
  // first character.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto err = RefuseOptionLike("remote name", c.value);
    EXPECT_EQ(static_cast<bool>(err), c.refused);
    if (err) {
      EXPECT_EQ(err.what(), "remote name must not begin with \"-\"");
    }
  }
}

}  // namespace
}  // namespace larkspire::git
