/*
 * Runs the remote operations with real git on three temporary repositories and judges them from
 * several sides: the argument vector the runner recorded, the refs that result, and the error or
 * progress text. A commit pushed from the second clone is unknown to the repository under test
 * until it fetches, which is how the tests set up fast-forwards, conflicts and refused pushes.
 * Tables cover argument vectors, missing arguments and option-like values, and the name splitting
 * is tested without git.
 */
#include "git/sync.h"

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

bool anyContains(const std::vector<std::string>& lines, std::string_view part) {
  for (const auto& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

// A bare remote with one commit on main, the repository under test ("local")
// tracking it as origin, and a second clone ("other") whose pushes stand for
// somebody else's work. The runner records every command it runs.
class GitSyncTest : public ::testing::Test {
 protected:
  // The order matters: local's push creates main on the bare remote, and other then pulls it. Both
  // clones so share the first commit, and a later push from other is a fast-forward.
  GitSyncTest() {
    local.CommitFile("f", "one\n", "one");
    local.Git({"remote", "add", "origin", remote.Root()});
    local.Git({"push", "-q", "-u", "origin", "main"});
    other.Git({"remote", "add", "origin", remote.Root()});
    other.Git({"pull", "-q", "origin", "main"});
    // A pull that names its remote and branch sets no upstream, so it is set here; the pull has
    // already created origin/main.
    other.Git({"branch", "-q", "-u", "origin/main"});
  }

  // Each call builds a new runner, but all of them append to the same ran, so a test calling
  // several sees the last command in ran.back(). The callback holds this and must not outlive the
  // fixture.
  Runner runner() {
    Runner r = testing::RepoRunner(local);
    r.Record = [this](const CommandRecord& rec) { ran.push_back(rec.Args); };
    return r;
  }

  // Asks the bare remote itself, not local's remote-tracking branch, which could be out of date. A
  // missing branch makes rev-parse -q print nothing, so the result is "", which the deletion test
  // relies on.
  std::string remoteTip(std::string_view branch) const {
    auto run = testing::RunGit(
        remote.Root(), {"rev-parse", "--verify", "-q", "refs/heads/" + std::string(branch)});
    return std::string(base::TrimSpace(run.Stdout));
  }

  // Somebody else pushes a new commit to main.
  std::string pushFromOther(std::string_view content) {
    // The commit writes the file g; tests that need a conflict or a refused push commit their own
    // g in local.
    std::string head = other.CommitFile("g", content, "from other");
    other.Git({"push", "-q", "origin", "main"});
    return head;
  }

  const base::Context ctx = base::Context::Background();
  testing::TempRepo remote{true};
  testing::TempRepo local;
  testing::TempRepo other;
  std::vector<Args> ran;
  std::vector<std::string> lines;
  ProgressFunc collect = [this](const std::string& line) { lines.push_back(line); };
};

TEST_F(GitSyncTest, RunProgressWorksOnACopy) {
  Runner r = runner();
  std::vector<std::string> mine;
  // Gives the runner a callback of its own, so that a line landing in mine would show that
  // RunProgress had used it.
  r.Progress = [&](const std::string& line) { mine.push_back(line); };

  auto res = RunProgress(r, ctx, collect, {"fetch", "--progress", "origin"});
  ASSERT_FALSE(res.Err) << res.Err.what();
  EXPECT_TRUE(mine.empty()) << "the runner's own callback was replaced";

  // Without a new commit the second fetch would have nothing to transfer and would print no object
  // counts, and the check on Stderr below would fail.
  pushFromOther("g\n");
  res = RunProgress(r, ctx, nullptr, {"fetch", "--progress", "origin"});
  ASSERT_FALSE(res.Err) << res.Err.what();
  EXPECT_TRUE(mine.empty()) << "an absent callback reports nothing";
  EXPECT_NE(res.Stderr.find("objects"), std::string::npos) << "standard error is kept whole";
}

TEST_F(GitSyncTest, FetchBringsCommitsAndReportsProgress) {
  std::string theirs = pushFromOther("g\n");
  ASSERT_FALSE(Fetch(runner(), ctx, "origin", collect));
  EXPECT_EQ(ran.back(), (Args{"fetch", "--prune", "--progress", "--end-of-options", "origin"}));
  EXPECT_EQ(base::TrimSpace(local.Git({"rev-parse", "origin/main"})), theirs);
  // Git writes transfer counts such as "Counting objects" to a standard error that is no terminal
  // just because of --progress.
  EXPECT_TRUE(anyContains(lines, "objects")) << "no progress line reached the callback";
}

TEST_F(GitSyncTest, FetchAllPrunesGoneBranches) {
  other.Git({"push", "-q", "origin", "main:refs/heads/gone"});
  ASSERT_FALSE(Fetch(runner(), ctx, "", nullptr));
  EXPECT_EQ(ran.back(), (Args{"fetch", "--prune", "--progress", "--all"}));
  // Looks the branch up after the first fetch: had origin/gone not been there, the check at the
  // end would pass without anything having been pruned.
  local.Git({"rev-parse", "--verify", "-q", "origin/gone"});

  other.Git({"push", "-q", "origin", "--delete", "gone"});
  ASSERT_FALSE(Fetch(runner(), ctx, "", nullptr));
  auto left = testing::RunGit(local.Root(), {"rev-parse", "--verify", "-q", "origin/gone"});
  EXPECT_NE(left.ExitStatus, 0) << "the stale remote-tracking branch was kept";
}

TEST_F(GitSyncTest, FetchTagsBringsTags) {
  // The tag sits on the first commit, which local already has, so the tag ref is all there is to
  // bring.
  other.Git({"tag", "v1"});
  other.Git({"push", "-q", "origin", "v1"});
  ASSERT_FALSE(FetchTags(runner(), ctx, "origin", collect));
  EXPECT_EQ(ran.back(),
            (Args{"fetch", "--tags", "--prune", "--progress", "--end-of-options", "origin"}));
  local.Git({"rev-parse", "--verify", "-q", "refs/tags/v1"});
}

TEST_F(GitSyncTest, PruneRemoteDropsGoneBranches) {
  other.Git({"push", "-q", "origin", "main:refs/heads/gone"});
  local.Git({"fetch", "-q", "origin"});
  // Deletes the branch inside the remote, so local keeps its stale origin/gone until the prune.
  remote.Git({"update-ref", "-d", "refs/heads/gone"});

  ASSERT_FALSE(PruneRemote(runner(), ctx, " origin "));
  EXPECT_EQ(ran.back(), (Args{"remote", "prune", "--end-of-options", "origin"}));
  auto left = testing::RunGit(local.Root(), {"rev-parse", "--verify", "-q", "origin/gone"});
  EXPECT_NE(left.ExitStatus, 0);
}

TEST_F(GitSyncTest, PullFastForwardsAndReportsGitsLines) {
  std::string theirs = pushFromOther("g\n");
  ASSERT_FALSE(Pull(runner(), ctx, "origin", "main", "ff-only", collect));
  EXPECT_EQ(ran.back(), (Args{"pull", "--ff-only", "origin", "main"}));
  EXPECT_EQ(local.Head(), theirs);
  // Pull does not pass --progress, so this looks for the "From" header of fetch's ref summary,
  // which git prints without it.
  EXPECT_TRUE(anyContains(lines, "From ")) << "git's fetch lines did not reach the callback";
}

TEST_F(GitSyncTest, PullStopsInConflictWithGitsError) {
  pushFromOther("theirs\n");
  // Both sides add g with different text since the shared commit, so the merge cannot settle it.
  // Git reports that on standard output, which is why the error's Stdout is examined below.
  local.CommitFile("g", "ours\n", "ours");
  auto err = Pull(runner(), ctx, "origin", "main", "merge", nullptr);
  auto cmd = base::As<CommandError>(err);
  ASSERT_TRUE(cmd) << err.what();
  EXPECT_NE(cmd->Stdout.find("CONFLICT"), std::string::npos) << cmd->Stdout;
}

TEST_F(GitSyncTest, PushUpdatesTheRemote) {
  std::string ours = local.CommitFile("g", "g\n", "ours");
  ASSERT_FALSE(Push(runner(), ctx, "origin", "main", {.Progress = collect}));
  EXPECT_EQ(ran.back(), (Args{"push", "--porcelain", "--end-of-options", "origin", "main"}));
  EXPECT_EQ(remoteTip("main"), ours);
}

TEST_F(GitSyncTest, PushSetsTheUpstream) {
  local.Git({"switch", "-q", "-c", "topic"});
  std::string ours = local.CommitFile("t", "t\n", "topic");
  ASSERT_FALSE(Push(runner(), ctx, "origin", "topic", {.SetUpstream = true}));
  EXPECT_EQ(remoteTip("topic"), ours);
  auto up = Upstream(runner(), ctx);
  EXPECT_TRUE(up.Found);
  EXPECT_EQ(up.Remote, "origin");
  EXPECT_EQ(up.Branch, "topic");
}

TEST_F(GitSyncTest, RejectedPushReturnsGitsText) {
  std::string theirs = pushFromOther("theirs\n");
  local.CommitFile("g", "ours\n", "ours");

  auto err = Push(runner(), ctx, "origin", "main", {.Progress = collect});
  auto cmd = base::As<CommandError>(err);
  ASSERT_TRUE(cmd) << err.what();
  // With --porcelain the result for each ref goes to standard output, while the closing failure
  // message goes to standard error. The error must carry both, and its what() must hold the
  // second.
  EXPECT_NE(cmd->Stdout.find("[rejected]"), std::string::npos) << cmd->Stdout;
  EXPECT_NE(cmd->Stderr.find("failed to push some refs"), std::string::npos) << cmd->Stderr;
  EXPECT_NE(err.what().find("failed to push some refs"), std::string::npos);
  EXPECT_TRUE(anyContains(lines, "failed to push some refs"));
  EXPECT_EQ(remoteTip("main"), theirs);
}

TEST_F(GitSyncTest, LeasePushOverwritesOnlyWhatWasSeen) {
  // Accepted: the remote branch is where our remote-tracking branch says.
  local.Git({"commit", "-q", "--amend", "-m", "one, reworded"});
  // The amended commit replaces the one on the remote, so a plain push would be refused as no
  // fast-forward. The lease holds because origin/main still names the commit that the remote has.
  std::string amended = local.Head();
  ASSERT_FALSE(Push(runner(), ctx, "origin", "main", {.ForceWithLease = true}));
  EXPECT_EQ(ran.back(), (Args{"push", "--porcelain", "--force-with-lease", "--end-of-options",
                              "origin", "main"}));
  EXPECT_EQ(remoteTip("main"), amended);

  // Refused: somebody pushed after our last fetch.
  other.Git({"fetch", "-q", "origin"});
  // Moves other onto the amended commit, so its next push is a fast-forward and is accepted.
  other.Git({"reset", "-q", "--hard", "origin/main"});
  std::string theirs = pushFromOther("theirs\n");
  local.Git({"commit", "-q", "--amend", "-m", "one, again"});
  // The first push left local's origin/main at the amended commit, but the remote now stands at
  // theirs. The lease compares the two and fails, and their commit survives.
  auto err = Push(runner(), ctx, "origin", "main", {.ForceWithLease = true});
  auto cmd = base::As<CommandError>(err);
  ASSERT_TRUE(cmd) << err.what();
  EXPECT_NE(cmd->Stdout.find("stale info"), std::string::npos) << cmd->Stdout;
  EXPECT_EQ(remoteTip("main"), theirs);
}

TEST_F(GitSyncTest, PushRefPushesHeadToANamedBranch) {
  local.Git({"switch", "-q", "--detach"});
  std::string head = local.CommitFile("d", "d\n", "detached");
  // A detached HEAD has no branch name, and git cannot tell whether a new bare destination means a
  // branch or a tag; the refs/heads/ prefix settles it. The blanks check that all three names are
  // trimmed.
  ASSERT_FALSE(PushRef(runner(), ctx, " origin ", " HEAD ", " topic ", {}));
  EXPECT_EQ(ran.back(),
            (Args{"push", "--porcelain", "--end-of-options", "origin", "HEAD:refs/heads/topic"}));
  EXPECT_EQ(remoteTip("topic"), head);
}

TEST_F(GitSyncTest, DeleteRemoteBranchTrimsItsNames) {
  local.Git({"push", "-q", "origin", "main:refs/heads/topic"});
  ASSERT_FALSE(DeleteRemoteBranch(runner(), ctx, " origin ", " topic "));
  EXPECT_EQ(ran.back(),
            (Args{"push", "--delete", "--end-of-options", "origin", "refs/heads/topic"}));
  EXPECT_EQ(remoteTip("topic"), "");
}

TEST_F(GitSyncTest, ArgumentVectors) {
  struct Case {
    std::string name;
    std::function<base::Err(const Runner&)> call;
    Args want;
  };
  // Blank and empty remotes differ by operation: Fetch tests for empty, so "  " is handed to git
  // as it stands, while FetchTags trims first and falls back to --all. Pull compares its mode
  // exactly, so "Rebase" means a merge, and without a remote it leaves the branch out, since git
  // would read a lone "main" as the remote.
  const std::vector<Case> cases = {
      {"fetch passes a blank remote on",
       [&](auto& r) { return Fetch(r, ctx, "  ", nullptr); },
       {"fetch", "--prune", "--progress", "--end-of-options", "  "}},
      {"fetch every remote quietly",
       [&](auto& r) { return FetchAllQuietly(r, ctx); },
       {"fetch", "--prune", "--all"}},
      {"fetch tags with a blank remote fetches all",
       [&](auto& r) { return FetchTags(r, ctx, "  ", nullptr); },
       {"fetch", "--tags", "--prune", "--progress", "--all"}},
      {"pull rebase",
       [&](auto& r) { return Pull(r, ctx, "origin", "main", "rebase", nullptr); },
       {"pull", "--rebase", "origin", "main"}},
      {"pull merge",
       [&](auto& r) { return Pull(r, ctx, "origin", "main", "merge", nullptr); },
       {"pull", "--no-rebase", "origin", "main"}},
      {"pull empty mode",
       [&](auto& r) { return Pull(r, ctx, "origin", "", "", nullptr); },
       {"pull", "--no-rebase", "origin"}},
      {"pull mode compared with case",
       [&](auto& r) { return Pull(r, ctx, "origin", "main", "Rebase", nullptr); },
       {"pull", "--no-rebase", "origin", "main"}},
      {"pull without remote drops the branch",
       [&](auto& r) { return Pull(r, ctx, "", "main", "ff-only", nullptr); },
       {"pull", "--ff-only"}},
      {"push with lease and upstream",
       [&](auto& r) {
         // Designated initialisers must follow the order of the struct's fields; the order of
         // git's flags is set by Push.
         return Push(r, ctx, "origin", "main", {.SetUpstream = true, .ForceWithLease = true});
       },
       {"push", "--porcelain", "--force-with-lease", "-u", "--end-of-options", "origin", "main"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // ran is shared by all cases, so it is emptied before each. The call's result is ignored
    // because some commands may fail, such as the fetch from "  "; what counts is that exactly one
    // command ran with these arguments.
    ran.clear();
    (void)c.call(runner());
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran.back(), c.want);
  }
}

TEST_F(GitSyncTest, RequiredArguments) {
  struct Case {
    std::string name;
    std::function<base::Err(const Runner&)> call;
    std::string want;
  };
  // Push hands its names on untrimmed but still counts a blank one as missing, so " " must give
  // the same error as "". Checking the text as well as the error shows that the operation itself
  // refused, not git.
  const std::vector<Case> cases = {
      {"prune blank", [&](auto& r) { return PruneRemote(r, ctx, " \t"); },
       "prune requires a remote"},
      {"push blank remote", [&](auto& r) { return Push(r, ctx, " ", "main", {}); },
       "remote and branch are required"},
      {"push blank branch", [&](auto& r) { return Push(r, ctx, "origin", "", {}); },
       "remote and branch are required"},
      {"push ref blank source", [&](auto& r) { return PushRef(r, ctx, "origin", " ", "x", {}); },
       "remote, source and destination are required"},
      {"push ref blank destination",
       [&](auto& r) { return PushRef(r, ctx, "origin", "HEAD", "", {}); },
       "remote, source and destination are required"},
      {"delete blank branch", [&](auto& r) { return DeleteRemoteBranch(r, ctx, "origin", " "); },
       "remote and branch are required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ran.clear();
    auto err = c.call(runner());
    ASSERT_TRUE(err);
    EXPECT_EQ(err.what(), c.want);
    EXPECT_TRUE(ran.empty()) << "git ran";
  }
}

TEST_F(GitSyncTest, OptionLikeValuesAreRefused) {
  // A file in the work tree that the command hidden in an option-like value would create if git
  // ran it.
  const std::string marker = local.Path("pwned");
  const Runner r = runner();
  // Each entry puts the value into one argument and ordinary names into the others, so a refusal
  // can be traced to that argument. The value with leading blanks matters because some operations
  // trim their names: a check that looked at the first character alone would miss it, and trimming
  // would then turn it into an option.
  const auto refusals = testing::EachWith(
      {
          {"fetch", [&](auto& v) { return Fetch(r, ctx, v, nullptr); }},
          {"fetch tags", [&](auto& v) { return FetchTags(r, ctx, v, nullptr); }},
          {"prune", [&](auto& v) { return PruneRemote(r, ctx, v); }},
          {"pull remote", [&](auto& v) { return Pull(r, ctx, v, "main", "", nullptr); }},
          {"pull branch", [&](auto& v) { return Pull(r, ctx, "origin", v, "", nullptr); }},
          {"push remote", [&](auto& v) { return Push(r, ctx, v, "main", {}); }},
          {"push branch", [&](auto& v) { return Push(r, ctx, "origin", v, {}); }},
          {"push ref remote", [&](auto& v) { return PushRef(r, ctx, v, "HEAD", "x", {}); }},
          {"push ref source", [&](auto& v) { return PushRef(r, ctx, "origin", v, "x", {}); }},
          {"push ref destination",
           [&](auto& v) { return PushRef(r, ctx, "origin", "HEAD", v, {}); }},
          {"delete remote", [&](auto& v) { return DeleteRemoteBranch(r, ctx, v, "main"); }},
          {"delete branch", [&](auto& v) { return DeleteRemoteBranch(r, ctx, "origin", v); }},
      },
      testing::OptionLikeValues(marker, {"  --upload-pack=touch " + marker, "-f"}));
  testing::ExpectRefusedBeforeGitRuns(
      refusals, [&] { return ran.size(); }, marker);
}

TEST_F(GitSyncTest, UpstreamSplitsAtAConfiguredRemote) {
  auto tracked = Upstream(runner(), ctx);
  EXPECT_TRUE(tracked.Found);
  EXPECT_EQ(tracked.Remote, "origin");
  EXPECT_EQ(tracked.Branch, "main");

  // A remote whose name holds "/", and a branch whose name does.
  local.Git({"remote", "add", "team/up", remote.Root()});
  local.Git({"push", "-q", "team/up", "main:refs/heads/feature/x"});
  // The push above also created the remote-tracking branch that --track needs. Git abbreviates
  // this upstream as "team/up/feature/x"; a split at the first "/" would give the remote "team",
  // which is not configured.
  local.Git({"switch", "-q", "-c", "feature/x", "--track", "team/up/feature/x"});
  auto up = Upstream(runner(), ctx);
  EXPECT_TRUE(up.Found);
  EXPECT_EQ(up.Remote, "team/up");
  EXPECT_EQ(up.Branch, "feature/x");

  // A branch started from a local branch gets no upstream by default, so rev-parse fails and the
  // result stays at its defaults.
  local.Git({"switch", "-q", "-c", "lonely"});
  auto missing = Upstream(runner(), ctx);
  EXPECT_FALSE(missing.Found);
  EXPECT_EQ(missing.Remote, "");
  EXPECT_EQ(missing.Branch, "");

  local.Git({"switch", "-q", "--detach"});
  EXPECT_FALSE(Upstream(runner(), ctx).Found);
}

TEST(GitSyncSplitTest, SplitUpstream) {
  struct Case {
    std::string name;
    std::vector<std::string> remotes;
    std::string remote, branch;
    bool found;
  };
  // The name of each case is also the input. "team/up/main" matches both "team" and "team/up", and
  // the longer one wins, leaving "main". "origin/" has 7 characters, no more than the remote's 6
  // plus the slash, so no branch is left and the whole text becomes the branch. "originx/main"
  // fails because the character after "origin" is "x". An unmatched name still counts as found;
  // the empty one does not.
  const std::vector<Case> cases = {
      {"origin/main", {"origin"}, "origin", "main", true},
      {"origin/feature/x", {"origin"}, "origin", "feature/x", true},
      {"team/up/main", {"team", "team/up", "origin"}, "team/up", "main", true},
      {"team/main", {"team", "team/up"}, "team", "main", true},
      {"gone/main", {"origin"}, "", "gone/main", true},
      {"main", {"origin"}, "", "main", true},
      {"origin/", {"origin"}, "", "origin/", true},
      {"origin", {"origin"}, "", "origin", true},
      {"originx/main", {"origin"}, "", "originx/main", true},
      {"", {"origin"}, "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = SplitUpstream(c.name, c.remotes);
    EXPECT_EQ(got.Remote, c.remote);
    EXPECT_EQ(got.Branch, c.branch);
    EXPECT_EQ(got.Found, c.found);
  }
}

}  // namespace
}  // namespace larkspire::git
