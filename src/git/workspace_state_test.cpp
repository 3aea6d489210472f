/*
 * Runs ReadWorkspaceState on temporary repositories built with real git commands. One test reads a
 * diverged repository twice, before and during a conflicting merge, so Operation is seen both
 * empty and set. The others cover the edges: without commits the log and stash parts keep their
 * defaults, while an unreadable status or an ended context must give an error instead of a partial
 * record.
 */
#include "git/workspace_state.h"

#include <gtest/gtest.h>

#include "testing/git_runner.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

namespace larkspire::git {
namespace {

const base::Context kBackground = base::Context::Background();

// A repository tracking a local bare remote, one commit ahead of its
// upstream and one behind, with two stash entries and a changed file; then
// stopped in a conflicting merge.
TEST(GitWorkspaceStateTest, UpstreamDistanceStashesAndOperation) {
  testing::TempRepo remote(true);
  const std::string url = "file://" + remote.Root();
  testing::TempRepo local;
  local.CommitFile("f", "base\n", "base");
  local.CommitFile("h", "h\n", "h");
  local.Git({"remote", "add", "origin", url});
  local.Git({"push", "-q", "-u", "origin", "main"});

  testing::TempRepo other;
  other.Git({"pull", "-q", url, "main"});
  other.CommitFile("f", "theirs\n", "theirs");
  other.Git({"push", "-q", url, "main"});

  // Both sides now replace the only line of f on top of the pushed history, which gives the
  // distance of one and one here and the conflict later. Without the fetch below, origin/main
  // would not move and Behind would stay 0.
  const std::string ours = local.CommitFile("f", "ours\n", "ours");
  local.Git({"fetch", "-q"});
  // Each stash puts h back to its committed text, so the next write is a change again. Stash
  // entries are not on main and leave Ahead at 1.
  for (const char* change : {"one\n", "two\n"}) {
    local.Write("h", change);
    local.Git({"stash", "-q"});
  }
  local.Write("h", "dirty\n");

  ASSERT_OK_AND_ASSIGN(auto got, ReadWorkspaceState(testing::RepoRunner(local), kBackground));
  EXPECT_EQ(got.Status.Branch, "main");
  EXPECT_EQ(got.Status.Upstream, "origin/main");
  EXPECT_EQ(got.Status.Ahead, 1);
  EXPECT_EQ(got.Status.Behind, 1);
  ASSERT_EQ(got.Status.Files.size(), 1u);
  EXPECT_EQ(got.Status.Files[0].Path, "h");
  EXPECT_TRUE(got.Operation.Empty());
  EXPECT_TRUE(got.HasLast);
  EXPECT_EQ(got.Last.Hash, ours);
  EXPECT_EQ(got.Last.Subject, "ours");
  EXPECT_EQ(got.StashCount, 2);

  // Drops the dirty h, so that the conflicted f is the only changed file left.
  local.Git({"checkout", "-q", "--", "h"});
  EXPECT_NE(testing::RunGit(local.Root(), {"merge", "-q", "origin/main"}).ExitStatus, 0);
  ASSERT_OK_AND_ASSIGN(auto merging, ReadWorkspaceState(testing::RepoRunner(local), kBackground));
  EXPECT_EQ(merging.Operation.Kind, "merge");
  ASSERT_EQ(merging.Status.Files.size(), 1u);
  EXPECT_TRUE(merging.Status.Files[0].Conflict);
  // The stopped merge has made no commit, so HEAD is still ours.
  EXPECT_EQ(merging.Last.Hash, ours);
  EXPECT_EQ(merging.StashCount, 2);
}

TEST(GitWorkspaceStateTest, RepositoryWithoutCommits) {
  testing::TempRepo repo;
  // Untracked, so the status has one file to report even before the first commit.
  repo.Write("new.txt", "x\n");
  ASSERT_OK_AND_ASSIGN(auto got, ReadWorkspaceState(testing::RepoRunner(repo), kBackground));
  EXPECT_TRUE(got.Status.Unborn);
  EXPECT_EQ(got.Status.Files.size(), 1u);
  EXPECT_FALSE(got.HasLast);
  EXPECT_EQ(got.Last, LogEntry{});
  EXPECT_EQ(got.StashCount, 0);
  EXPECT_TRUE(got.Operation.Empty());
}

TEST(GitWorkspaceStateTest, FailsOnlyWithoutStatusOrContext) {
  testing::TempRepo repo;
  repo.CommitFile("f", "x\n", "x");

  auto [cancelled, cancel] = base::WithCancel(kBackground);
  cancel();
  auto none = ReadWorkspaceState(testing::RepoRunner(repo), cancelled);
  ASSERT_FALSE(none);
  EXPECT_TRUE(base::Is(none.error(), base::Canceled)) << none.error().what();

  // Ended after the status was read: the later reads fail quietly, the
  // context's end is still reported.
  auto [ending, end] = base::WithCancel(kBackground);
  Runner r = testing::RepoRunner(repo);
  r.Record = [end = end](const CommandRecord&) { end(); };
  auto late = ReadWorkspaceState(r, ending);
  ASSERT_FALSE(late);
  EXPECT_TRUE(base::Is(late.error(), base::Canceled)) << late.error().what();

  testing::TempDir plain;
  Runner nowhere;
  nowhere.Path = testing::RepoRunner(repo).Path;
  nowhere.Dir = plain.Path();
  // Dir and GitDir name a folder that is no repository: the status itself fails while the context
  // is still live.
  nowhere.GitDir = plain.Path();
  auto failed = ReadWorkspaceState(nowhere, kBackground);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(base::As<CommandError>(failed.error())) << failed.error().what();
}

}  // namespace
}  // namespace larkspire::git
