/*
 * Runs the conflict memory operations against real temporary repositories, with Git itself
 * producing the conflicts. The fixture builds two branches that clash on one line, and the tests
 * open the repository through the service before merging. The longest test follows one resolution
 * from recording through reuse to being forgotten, so each of its steps depends on the one before.
 * The others cover status with the feature off, path cleaning, and the refusal of a bare
 * repository.
 */
#include <string>
#include <vector>

#include "service/conflict/conflicts.h"
#include "service/service_fixture.h"
#include "testing/matchers.h"

namespace larkspire::service {
namespace {

using testing::HasCode;
using testing::IsOk;

class RerereTest : public ServiceRepoFixture {
 protected:
  // main and topic both change f.txt's one line.
  void diverge() {
    // This commit is the merge base. Both branches then replace the same line, so merging topic
    // into main must conflict.
    repo_.CommitFile("f.txt", "base\n", "base");
    repo_.Git({"checkout", "-q", "-b", "topic"});
    repo_.CommitFile("f.txt", "theirs\n", "theirs");
    repo_.Git({"checkout", "-q", "main"});
    repo_.CommitFile("f.txt", "ours\n", "ours");
  }
  void mergeStops() {
    // Run through RunGit to get at the exit status: 1 is how git merge reports that it stopped on
    // conflicts.
    auto merge = testing::RunGit(repo_.Root(), {"merge", "-q", "topic"});
    ASSERT_EQ(merge.ExitStatus, 1) << merge.Stderr;
  }
};

TEST_F(RerereTest, RecordedInOneMergeAndReusedInTheNext) {
  diverge();
  open();
  // Has to come before the merge, because Git records the conflicted text at the moment the merge
  // stops.
  ASSERT_THAT(git_->SetRerereEnabled(ctx_, id_, true, false), IsOk());
  EXPECT_EQ(repo_.Git({"config", "--local", "rerere.enabled"}), "true\n");
  EXPECT_EQ(repo_.Git({"config", "--local", "rerere.autoupdate"}), "false\n");

  mergeStops();
  auto waiting = git_->RerereStatus(ctx_, id_);
  ASSERT_THAT(waiting, IsOk());
  EXPECT_TRUE(waiting->Enabled);
  EXPECT_FALSE(waiting->AutoUpdate);
  EXPECT_TRUE(waiting->HasConflict);
  EXPECT_EQ(waiting->Remaining, std::vector<std::string>{"f.txt"});
  // The path is in both lists: still to be resolved, and already being tracked by Git.
  EXPECT_EQ(waiting->Recorded, std::vector<std::string>{"f.txt"});

  // Resolved by hand through the service and committed: Git records it.
  auto resolved = git_->SaveConflictFile(ctx_, id_, "f.txt", "resolved\n");
  ASSERT_THAT(resolved, IsOk());
  ASSERT_TRUE(resolved->Resolved);
  repo_.Git({"commit", "-q", "--no-edit"});

  // The same conflict again: Git reuses the resolution in the work tree and
  // leaves the path unmerged (no auto-update).
  repo_.Git({"reset", "-q", "--hard", "HEAD~1"});
  // HEAD~1 is the merge's first parent, the "ours" commit, so this merge meets the same conflict.
  // It still exits with 1, although the file is already filled in.
  mergeStops();
  EXPECT_EQ(repo_.Read("f.txt"), "resolved\n");
  auto reused = git_->RerereStatus(ctx_, id_);
  ASSERT_THAT(reused, IsOk());
  EXPECT_TRUE(reused->HasConflict);
  // Empty although HasConflict is true: the index is still unmerged, but the reused resolution
  // leaves no path to work on.
  EXPECT_TRUE(reused->Remaining.empty());
  auto diff = git_->RerereDiff(ctx_, id_);
  ASSERT_THAT(diff, IsOk());

  // Markers back, then the recorded resolution applied on request.
  repo_.Git({"checkout", "-m", "--", "f.txt"});
  // Makes sure the markers really are back; otherwise the check after ApplyRerere would prove
  // nothing.
  ASSERT_NE(repo_.Read("f.txt"), "resolved\n");
  ASSERT_THAT(git_->ApplyRerere(ctx_, id_), IsOk());
  EXPECT_EQ(repo_.Read("f.txt"), "resolved\n");

  // Cleans to "f.txt", so it reaches the same recording as the plain name.
  auto forgot = git_->ForgetRererePath(ctx_, id_, "./x/../f.txt");
  ASSERT_THAT(forgot, IsOk());
  EXPECT_TRUE(*forgot);
  auto again = git_->ForgetRererePath(ctx_, id_, "f.txt");
  ASSERT_THAT(again, IsOk());
  // The first call removed the recording, so the second succeeds and answers false.
  EXPECT_FALSE(*again);
}

TEST_F(RerereTest, DisabledListsTheConflictedPaths) {
  diverge();
  // A change on main alone, which merges cleanly and so must not show up in Remaining below.
  repo_.CommitFile("g.txt", "g\n", "g");
  open();
  auto clean = git_->RerereStatus(ctx_, id_);
  ASSERT_THAT(clean, IsOk());
  EXPECT_FALSE(clean->Enabled || clean->HasConflict);
  EXPECT_TRUE(clean->Remaining.empty() && clean->Recorded.empty());

  mergeStops();
  auto st = git_->RerereStatus(ctx_, id_);
  ASSERT_THAT(st, IsOk());
  EXPECT_FALSE(st->Enabled);
  EXPECT_TRUE(st->HasConflict);
  // With the feature off the conflicted path is still listed, but nothing is recorded for it.
  EXPECT_EQ(st->Remaining, std::vector<std::string>{"f.txt"});
  EXPECT_TRUE(st->Recorded.empty());
}

TEST_F(RerereTest, ForgetPathsAreCleanedOrRefused) {
  // Each input with its cleaned form. An empty second value means refused, which is unambiguous
  // because an accepted path is never empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"./a/../b", "b"},
      {"a//b/", "a/b"},
      {"../x", ""},
      {"a/../../x", ""},
      {"/etc/passwd", ""},
      {".", ""},
      {"a/..", ""},
      {"", ""},
      // Names are literal: blanks belong to them.
      {" a ", " a "},
      {"  ", "  "},
  };
  for (const auto& [path, want] : cases) {
    SCOPED_TRACE(path);
    auto got = Conflicts::cleanRererePath(path);
    if (want.empty()) {
      // The refusal names the forget operation, since cleanRererePath serves only that one.
      EXPECT_THAT(got, HasCode("validation", "git.rerere.forget"));
    } else {
      ASSERT_THAT(got, IsOk());
      EXPECT_EQ(*got, want);
    }
  }
}

TEST_F(RerereTest, NeedsAWorkTree) {
  // The flag makes the repository bare; opening it succeeds, and only the rerere operations refuse
  // it.
  testing::TempRepo bare(true);
  ASSERT_OK_AND_ASSIGN(auto r, git_->Open(ctx_, bare.Root()));
  // The operation is the general "git.rerere", not the status one, because the shared check fails
  // before any status is read.
  EXPECT_THAT(git_->RerereStatus(ctx_, r.ID),
              HasCode("git_bare", "git.rerere", "rerere needs a working tree"));
  EXPECT_THAT(git_->SetRerereEnabled(ctx_, r.ID, true, true), HasCode("git_bare"));
}

}  // namespace
}  // namespace larkspire::service
