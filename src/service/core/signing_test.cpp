/*
 * Runs the boolean reading over a table of words, then looks up keys written to a temporary
 * repository, which has to be opened through the registry first because the lookup needs its
 * state.
 */
#include "service/core/signing.h"

#include <gtest/gtest.h>

#include "service/core/registry.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

namespace larkspire::service {
namespace {

TEST(ServiceSigningTest, ConfigBoolAcceptsGitsTrueWords) {
  struct Case {
    std::string text;
    bool want;
  } cases[] = {
      {"1", true},       {"on", true}, {"yes", true},  {"true", true},    {"Yes", true},
      {" TRUE\n", true}, {"0", false}, {"off", false}, {"no", false},     {"false", false},
      {"", false},       {"2", false}, {"y", false},   {"truthy", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(signingConfigBool(c.text), c.want);
  }
}

TEST(ServiceSigningTest, ConfigValueIsTrimmedAndTellsUnsetFromEmpty) {
  const base::Context ctx = base::Context::Background();
  testing::TempRepo repo;
  // The blanks are part of the stored value, so the plain "yes" expected below shows that the
  // lookup trims.
  repo.Git({"config", "commit.gpgsign", "  yes  "});
  // Set but empty, this key must give "" below, while gpg.format, not set here, must give nullopt.
  repo.Git({"config", "user.signingkey", ""});
  auto git = std::make_shared<Registry>(nullptr, logging::SLogger{});
  ASSERT_OK_AND_ASSIGN(auto opened, git->Open(ctx, repo.Root()));
  auto st = git->state(opened.ID);
  ASSERT_TRUE(st);

  EXPECT_EQ(signingConfigValue(ctx, **st, "commit.gpgsign"), "yes");
  EXPECT_EQ(signingConfigValue(ctx, **st, "user.signingkey"), "");
  EXPECT_EQ(signingConfigValue(ctx, **st, "gpg.format"), std::nullopt);
  // The user's configuration counts where the repository sets nothing.
  EXPECT_EQ(signingConfigValue(ctx, **st, "init.defaultbranch"), "main");
}

}  // namespace
}  // namespace larkspire::service
