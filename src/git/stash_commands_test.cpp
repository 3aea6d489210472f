/*
 * Runs the stash operations against a temporary git repository and checks two things: the exact
 * arguments handed to git and the state git leaves behind. The runners the fixture builds append
 * the arguments of each command to a shared list, whose last element is compared right after an
 * operation. The work tree, the stash list and file contents are then read through the repository
 * helper, so a correct command line with the wrong effect still fails. The last tests cover blank
 * messages, values that look like options, and messages that do.
 */
#include "git/stash_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "base/strings.h"
#include "testing/git_runner.h"
#include "testing/matchers.h"
#include "testing/refusals.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

namespace larkspire::git {
namespace {

using testing::PathExists;

using ::larkspire::testing::IsOkAndHolds;

using ::larkspire::testing::IsOk;

using Args = std::vector<std::string>;

// A repository with the files a, b, "x*" and xy committed; the runner
// records every command.
class GitStashCommandsTest : public ::testing::Test {
 protected:
  // As a pattern, "x*" would also match xy, so the pair shows whether a path was taken literally.
  // The commit gives the stash a HEAD to build on, and its name is kept to check where a branch
  // starts.
  GitStashCommandsTest() {
    for (const char* name : {"a", "b", "x*", "xy"}) repo.Write(name, "base\n");
    base = repo.Commit("base");
  }

  Runner runner() {
    Runner r = testing::RepoRunner(repo);
    // The hook captures the fixture and appends to its list, so a runner must not outlive the
    // test. Nothing clears the list between calls, which is why tests look at its end or its size.
    r.Record = [this](const CommandRecord& rec) { ran.push_back(rec.Args); };
    return r;
  }

  // "git status --porcelain" of the work tree, one entry per line.
  std::string status() const {
    // The first column is the index and the second the work tree: "M  a" is a staged change, " M
    // a" an unstaged one.
    return repo.Git({"-c", "core.quotepath=false", "status", "--porcelain"});
  }
  std::string stashList() const { return repo.Git({"stash", "list", "--format=%gd %gs"}); }

  const base::Context ctx = base::Context::Background();
  testing::TempRepo repo;
  std::string base;
  std::vector<Args> ran;
};

TEST_F(GitStashCommandsTest, StashOnlyTheGivenPathsLiterally) {
  for (const char* name : {"a", "b", "x*", "xy"}) repo.Write(name, "changed\n");
  for (const char* name : {"n*", "nz"}) repo.Write(name, "untracked\n");
  // An error converts to true, so ASSERT_FALSE means the operation succeeded. The message of two
  // spaces counts as blank and must add no "-m".
  ASSERT_FALSE(CreateStash(runner(), ctx, "  ", {.IncludeUntracked = true}, {"a", "x*", "n*"}));
  EXPECT_EQ(ran.back(), (Args{"stash", "push", "-u", "--", "a", "x*", "n*"}));
  // Expanded as patterns, "x*" would have taken xy and "n*" would have taken nz; both must stay
  // behind, as must b, which was not listed.
  EXPECT_EQ(status(), " M b\n M xy\n?? nz\n") << "a pattern was expanded or a path missed";
  EXPECT_EQ(repo.Git({"stash", "show", "--include-untracked", "--name-only", "stash@{0}"}),
            "a\nn*\nx*\n");
}

TEST_F(GitStashCommandsTest, StashUntrackedWithMessage) {
  repo.Write("a", "changed\n");
  repo.Write("new", "untracked\n");
  ASSERT_FALSE(CreateStash(runner(), ctx, "keep this", {.IncludeUntracked = true}, {}));
  EXPECT_EQ(ran.back(), (Args{"stash", "push", "-u", "-m", "keep this"}));
  EXPECT_EQ(status(), "");
  EXPECT_EQ(stashList(), "stash@{0} On main: keep this\n");
  // With "-u" git keeps untracked files in a third parent of the stash commit, not in its own
  // tree.
  EXPECT_EQ(repo.Git({"show", "stash@{0}^3:new"}), "untracked\n");

  ASSERT_FALSE(ApplyStash(runner(), ctx, "stash@{0}", {.Pop = true}));
  EXPECT_EQ(status(), " M a\n?? new\n");
}

TEST_F(GitStashCommandsTest, StashOnlyTheIndex) {
  repo.Write("a", "staged\n");
  repo.Git({"add", "a"});
  repo.Write("b", "unstaged\n");
  ASSERT_FALSE(CreateStash(runner(), ctx, "", {.StagedOnly = true}, {}));
  EXPECT_EQ(ran.back(), (Args{"stash", "push", "--staged"}));
  EXPECT_EQ(status(), " M b\n");
  EXPECT_EQ(repo.Git({"show", "stash@{0}:a"}), "staged\n");
}

TEST_F(GitStashCommandsTest, ApplyPopAndDrop) {
  repo.Write("a", "staged\n");
  repo.Git({"add", "a"});
  repo.Write("b", "unstaged\n");
  repo.Git({"stash", "push", "-q"});

  ASSERT_FALSE(ApplyStash(runner(), ctx, "stash@{0}", {.RestoreIndex = true}));
  EXPECT_EQ(ran.back(), (Args{"stash", "apply", "--index", "--end-of-options", "stash@{0}"}));
  // Without "--index" the change to a would come back unstaged, as the pop below shows.
  EXPECT_EQ(status(), "M  a\n M b\n") << "the index was not restored";
  EXPECT_NE(stashList(), "") << "apply dropped the entry";

  // The apply left its changes in the tree; they are cleared so that the pop starts clean from the
  // entry that apply kept.
  repo.Git({"reset", "-q", "--hard"});
  ASSERT_FALSE(ApplyStash(runner(), ctx, "stash@{0}", {.Pop = true}));
  EXPECT_EQ(ran.back(), (Args{"stash", "pop", "--end-of-options", "stash@{0}"}));
  EXPECT_EQ(status(), " M a\n M b\n");
  EXPECT_EQ(stashList(), "");

  repo.Git({"stash", "push", "-q"});
  ASSERT_FALSE(DropStash(runner(), ctx, "stash@{0}"));
  EXPECT_EQ(ran.back(), (Args{"stash", "drop", "--end-of-options", "stash@{0}"}));
  EXPECT_EQ(stashList(), "");

  // The reference passes the option check, so git itself runs and fails on the empty list, and its
  // failure comes back as a CommandError.
  auto err = DropStash(runner(), ctx, "stash@{0}");
  EXPECT_TRUE(base::As<CommandError>(err)) << err.what();
}

TEST_F(GitStashCommandsTest, StashBranchStartsAtTheStashBase) {
  repo.Write("a", "stashed\n");
  repo.Git({"stash", "push", "-q"});
  // This moves main past the commit the stash was made on and changes the same file, so the HEAD
  // check below can tell the stash's base from the tip of main.
  repo.CommitFile("a", "moved on\n", "later");

  ASSERT_FALSE(StashBranch(runner(), ctx, "from-stash", "stash@{0}"));
  EXPECT_EQ(ran.back(), (Args{"stash", "branch", "--end-of-options", "from-stash", "stash@{0}"}));
  EXPECT_EQ(base::TrimSpace(repo.Git({"symbolic-ref", "--short", "HEAD"})), "from-stash");
  EXPECT_EQ(repo.Head(), base);
  EXPECT_EQ(repo.Read("a"), "stashed\n");
  EXPECT_EQ(stashList(), "");
}

TEST_F(GitStashCommandsTest, CreateStoreAndResolveAStashCommit) {
  // With no changes git succeeds and prints nothing, so the result is an empty string and not an
  // error.
  ASSERT_OK_AND_ASSIGN(auto none, CreateStashCommit(runner(), ctx, "nothing"));
  EXPECT_EQ(none, "") << "a clean tree has nothing to stash";

  repo.Write("a", "changed\n");
  ASSERT_OK_AND_ASSIGN(auto oid, CreateStashCommit(runner(), ctx, "saved"));
  EXPECT_EQ(ran.back(), (Args{"stash", "create", "saved"}));
  EXPECT_EQ(oid.size(), 40u);
  EXPECT_EQ(status(), " M a\n") << "stash create touched the work tree";
  // The new commit is in no list until StoreStash records it under its object name.
  EXPECT_EQ(stashList(), "");

  ASSERT_FALSE(StoreStash(runner(), ctx, "stored", oid));
  EXPECT_EQ(ran.back(), (Args{"stash", "store", "-m", "stored", "--end-of-options", oid}));
  EXPECT_EQ(stashList(), "stash@{0} stored\n");

  EXPECT_THAT(StashOID(runner(), ctx, "stash@{0}"), IsOkAndHolds(oid));

  // Only entry 0 exists, so "--verify" makes git fail instead of printing something that is not an
  // object name.
  auto missing = StashOID(runner(), ctx, "stash@{5}");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::As<CommandError>(missing.error()));
}

TEST_F(GitStashCommandsTest, BlankMessagesAddNoMessage) {
  repo.Write("a", "changed\n");
  ASSERT_OK_AND_ASSIGN(auto oid, CreateStashCommit(runner(), ctx, " \t"));
  EXPECT_EQ(ran.back(), (Args{"stash", "create"}));
  ASSERT_FALSE(StoreStash(runner(), ctx, "  ", oid));
  EXPECT_EQ(ran.back(), (Args{"stash", "store", "--end-of-options", oid}));
}

TEST_F(GitStashCommandsTest, OptionLikeValuesAreRefused) {
  repo.Write("a", "changed\n");
  repo.Git({"stash", "push", "-q"});
  const std::string marker = repo.Path("pwned");
  const Runner r = runner();
  const auto refusals = testing::EachWith(
      {
          {"apply", [&](auto& v) { return ApplyStash(r, ctx, v, {}); }},
          {"pop",
           [&](auto& v) { return ApplyStash(r, ctx, v, {.Pop = true, .RestoreIndex = true}); }},
          {"branch name", [&](auto& v) { return StashBranch(r, ctx, v, "stash@{0}"); }},
          {"branch ref", [&](auto& v) { return StashBranch(r, ctx, "x", v); }},
          {"drop", [&](auto& v) { return DropStash(r, ctx, v); }},
          {"oid",
           [&](auto& v) {
             // Reduces the result to its error, so this case returns the same type as the other
             // operations.
             auto oid = StashOID(r, ctx, v);
             return oid ? base::Err() : oid.error();
           }},
          {"store", [&](auto& v) { return StoreStash(r, ctx, "m", v); }},
      },
      testing::OptionLikeValues(marker, {" --index", "-q"}));
  // The count is passed as a callable so that it can be read again after calls have been made.
  testing::ExpectRefusedBeforeGitRuns(
      refusals, [&] { return ran.size(); }, marker);
  // The entry stashed during setup must be the only one left, still under git's default message;
  // the log output supplies the final line feed.
  EXPECT_EQ(stashList(), "stash@{0} WIP on main: " + repo.Git({"log", "-1", "--format=%h %s"}));
}

TEST_F(GitStashCommandsTest, OptionLikeMessagesStayMessages) {
  std::string marker = repo.Path("pwned");
  repo.Write("a", "changed\n");
  auto oid = CreateStashCommit(runner(), ctx, "--output=" + marker);
  ASSERT_THAT(oid, IsOk());
  ASSERT_FALSE(CreateStash(runner(), ctx, "--output=" + marker, {}, {}));
  // Only the push adds an entry, with the option-like text as its message; the commit made before
  // it stays unlisted.
  EXPECT_EQ(stashList(), "stash@{0} On main: --output=" + marker + "\n");
  EXPECT_FALSE(PathExists(marker));
}

}  // namespace
}  // namespace larkspire::git
