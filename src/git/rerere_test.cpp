/*
 * Checks the rerere helpers at two levels: listing and failure classification run on literal
 * strings without starting Git, while the configuration test runs real commands in a temporary
 * repository.
 */
#include "git/rerere.h"

#include <gtest/gtest.h>

#include "testing/git_runner.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

namespace larkspire::git {
namespace {

using ::larkspire::testing::IsOkAndHolds;

TEST(RererePaths, EachPathOnceInOutputOrder) {
  // The blank line and the second "b.txt" are skipped, while the inner and leading spaces stay,
  // because they belong to the path.
  EXPECT_EQ(ParseRererePaths("b.txt\n\na b.txt\nb.txt\n c\n"),
            (std::vector<std::string>{"b.txt", "a b.txt", " c"}));
  EXPECT_TRUE(ParseRererePaths("").empty());
}

TEST(RerereCommandError, OnlyAMissingCommandIsUnsupported) {
  auto failed = [](std::string out, std::string err) {
    return base::Err(std::make_shared<const CommandError>(std::vector<std::string>{"rerere"}, 1,
                                                          std::move(out), std::move(err), nullptr));
  };
  // The last case has the right words but is not a CommandError, so it must come back unchanged.
  const struct {
    base::Err err;
    bool unsupported;
  } cases[] = {
      {failed("", "git: 'rerere' is not a git command. See 'git --help'."), true},
      {failed("usage: Unknown Subcommand: remaining", ""), true},
      {failed("", "fatal: not a git repository"), false},
      {base::New("unknown subcommand"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err.what());
    base::Err got = rerereCommandError(c.err);
    EXPECT_EQ(base::Is(got, ErrRerereUnsupported), c.unsupported);
    if (c.unsupported) {
      EXPECT_EQ(got.what(), "git rerere is not supported: " + c.err.what());
    } else {
      EXPECT_EQ(got, c.err);
    }
  }
}

TEST(RerereConfigRead, UnsetIsFalseAndABadValueFails) {
  testing::TempRepo repo;
  const Runner runner = testing::RepoRunner(repo);
  const auto ctx = base::Context::Background();

  EXPECT_THAT(ReadRerereConfig(runner, ctx), IsOkAndHolds(RerereConfig{false, false}));

  // An Err converts to true when it holds a failure, so ASSERT_FALSE means the write succeeded.
  ASSERT_FALSE(SetRerereConfig(runner, ctx, true, false));
  EXPECT_EQ(repo.Git({"config", "--local", "rerere.autoupdate"}), "false\n");
  auto set = ReadRerereConfig(runner, ctx);
  ASSERT_TRUE(set);
  EXPECT_EQ(*set, (RerereConfig{true, false}));

  // Git refuses to read "maybe" as a boolean and writes a message, so localBool reports a failure
  // rather than false.
  repo.Git({"config", "--local", "rerere.autoupdate", "maybe"});
  EXPECT_FALSE(ReadRerereConfig(runner, ctx));
}

}  // namespace
}  // namespace larkspire::git
