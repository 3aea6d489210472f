/*
 * Runs the branch operations with real git in a temporary repository, checking both the argument
 * list git received and the state it left behind. The fixture's runner appends each command to
 * ran, so ran.back() belongs to the latest call that reached git. The helpers current() and tip()
 * go through RunGit instead and leave ran untouched. The last test passes option-like values to
 * the same operations and expects them to be refused before a command is recorded.
 */
#include "git/branch_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "base/strings.h"
#include "testing/git_runner.h"
#include "testing/refusals.h"
#include "testing/temp_repo.h"

namespace larkspire::git {
namespace {

using Args = std::vector<std::string>;

// A repository with two commits on main; the runner records every command.
class GitBranchCommandsTest : public ::testing::Test {
 protected:
  GitBranchCommandsTest() {
    first = repo.CommitFile("f", "one\n", "one");
    second = repo.CommitFile("f", "two\n", "two");
  }

  Runner runner() {
    Runner r = testing::RepoRunner(repo);
    // The callback holds this, so a runner must not outlive the fixture; runners made by separate
    // calls share one ran.
    r.Record = [this](const CommandRecord& rec) { ran.push_back(rec.Args); };
    return r;
  }

  // Gives "" when HEAD is detached: symbolic-ref -q then prints nothing, and the exit status is
  // not looked at.
  std::string current() const {
    auto run = testing::RunGit(repo.Root(), {"symbolic-ref", "-q", "--short", "HEAD"});
    return std::string(base::TrimSpace(run.Stdout));
  }
  // The full refs/heads/ path keeps a tag of the same name from matching; "" means that there is
  // no such branch.
  std::string tip(const std::string& branch) const {
    auto run =
        testing::RunGit(repo.Root(), {"rev-parse", "--verify", "-q", "refs/heads/" + branch});
    return std::string(base::TrimSpace(run.Stdout));
  }

  const base::Context ctx = base::Context::Background();
  testing::TempRepo repo;
  std::string first, second;
  std::vector<Args> ran;
};

TEST_F(GitBranchCommandsTest, SwitchAndDetach) {
  // Placed on the older commit, so that Head() changes when the switch really happens.
  repo.Git({"branch", "topic", first});
  ASSERT_FALSE(SwitchBranch(runner(), ctx, "topic"));
  EXPECT_EQ(ran.back(), (Args{"switch", "--end-of-options", "topic"}));
  EXPECT_EQ(current(), "topic");
  EXPECT_EQ(repo.Head(), first);

  ASSERT_FALSE(CheckoutDetached(runner(), ctx, " main "));
  EXPECT_EQ(ran.back(), (Args{"switch", "--detach", "--end-of-options", "main"}));
  EXPECT_EQ(current(), "");
  EXPECT_EQ(repo.Head(), second);

  auto err = CheckoutDetached(runner(), ctx, " \t");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.what(), "empty checkout target");

  // A failure of git itself arrives as a CommandError, unlike the plain error for a blank target.
  err = SwitchBranch(runner(), ctx, "missing");
  ASSERT_TRUE(base::As<CommandError>(err)) << err.what();
}

TEST_F(GitBranchCommandsTest, CreateBranch) {
  ASSERT_FALSE(CreateBranch(runner(), ctx, "here", "  "));
  EXPECT_EQ(ran.back(), (Args{"switch", "-c", "here"}));
  EXPECT_EQ(current(), "here");
  EXPECT_EQ(tip("here"), second);

  // HEAD is still at second here, so a tip at first proves that the start point was used.
  ASSERT_FALSE(CreateBranch(runner(), ctx, "back", first));
  EXPECT_EQ(ran.back(), (Args{"switch", "-c", "back", "--end-of-options", first}));
  EXPECT_EQ(current(), "back");
  EXPECT_EQ(tip("back"), first);

  EXPECT_TRUE(base::As<CommandError>(CreateBranch(runner(), ctx, "back", "")));
}

TEST_F(GitBranchCommandsTest, DeleteBranchNeedsForceWhenUnmerged) {
  // The new commit is reachable from this branch alone, and main is checked out again because git
  // refuses to delete the current branch.
  repo.Git({"switch", "-q", "-c", "unmerged"});
  repo.CommitFile("g", "g\n", "unmerged work");
  repo.Git({"switch", "-q", "main"});

  auto err = DeleteBranch(runner(), ctx, "unmerged", false);
  auto cmd = base::As<CommandError>(err);
  ASSERT_TRUE(cmd) << err.what();
  EXPECT_NE(cmd->Stderr.find("not fully merged"), std::string::npos) << cmd->Stderr;
  EXPECT_EQ(ran.back(), (Args{"branch", "-d", "--end-of-options", "unmerged"}));
  EXPECT_NE(tip("unmerged"), "");

  ASSERT_FALSE(DeleteBranch(runner(), ctx, "unmerged", true));
  EXPECT_EQ(ran.back(), (Args{"branch", "-D", "--end-of-options", "unmerged"}));
  EXPECT_EQ(tip("unmerged"), "");
}

TEST_F(GitBranchCommandsTest, RenameBranchTrimsBothNames) {
  repo.Git({"branch", "topic"});
  ASSERT_FALSE(RenameBranch(runner(), ctx, " topic ", "\trenamed\n"));
  EXPECT_EQ(ran.back(), (Args{"branch", "-m", "--end-of-options", "topic", "renamed"}));
  EXPECT_EQ(tip("topic"), "");
  EXPECT_EQ(tip("renamed"), second);

  // The first pair has a blank old name, the second a blank new one; "topic" is already gone, but
  // the blank check returns before git could notice.
  for (auto [from, to] : {std::pair{"", "x"}, std::pair{"topic", "  "}}) {
    SCOPED_TRACE(std::string(from) + " -> " + to);
    auto err = RenameBranch(runner(), ctx, from, to);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.what(), "empty branch rename");
  }
}

TEST_F(GitBranchCommandsTest, OptionLikeValuesAreRefused) {
  const std::string marker = repo.Path("pwned");
  const Runner r = runner();
  // Each lambda varies one argument and keeps the others acceptable, so a refusal can only be due
  // to v.
  const auto refusals = testing::EachWith(
      {
          {"switch", [&](auto& v) { return SwitchBranch(r, ctx, v); }},
          {"detach", [&](auto& v) { return CheckoutDetached(r, ctx, v); }},
          {"create name", [&](auto& v) { return CreateBranch(r, ctx, v, ""); }},
          {"create start", [&](auto& v) { return CreateBranch(r, ctx, "x", v); }},
          {"delete", [&](auto& v) { return DeleteBranch(r, ctx, v, true); }},
          {"rename old", [&](auto& v) { return RenameBranch(r, ctx, v, "x"); }},
          {"rename new", [&](auto& v) { return RenameBranch(r, ctx, "main", v); }},
      },
      testing::OptionLikeValues(marker, {" -f", "-"}));
  testing::ExpectRefusedBeforeGitRuns(
      refusals, [&] { return ran.size(); }, marker);
  EXPECT_EQ(current(), "main");
}

}  // namespace
}  // namespace larkspire::git
