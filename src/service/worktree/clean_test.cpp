// Cleaning untracked files behind their snapshot, and deleting the branches
// merged into HEAD, over real repositories.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/strings.h"
#include "service/core/repo_state.h"
#include "service/recovery/recovery_fixture.h"

namespace larkspire::service {
namespace {

using ::larkspire::testing::HasCode;
using ::larkspire::testing::IsOk;

class CleanUntrackedTest : public RecoveryFixture {};

// A file that appears after the status was read has no copy in the snapshot
// and must survive; every other untracked file (a link and a file in a new
// folder included) goes, ignored files stay, and the snapshot brings the
// removed ones back byte for byte.
TEST_F(CleanUntrackedTest, RemovesExactlyWhatItSavedAndRestores) {
  repo_.Write(".gitignore", "*.log\n");
  repo_.Write("tracked.txt", "t\n");
  repo_.Commit("base");
  repo_.Write("tracked.txt", "changed\n");
  repo_.Write("loose.txt", "loose\n");
  repo_.Write("newdir/deep/file.bin", std::string("\0\1\2", 3));
  repo_.Write("build.log", "ignored\n");
  ASSERT_EQ(::symlink("tracked.txt", repo_.Path("link").c_str()), 0);
  ASSERT_EQ(::chmod(repo_.Path("loose.txt").c_str(), 0755), 0);
  open();
  const repoSnapshot before = capture();

  // The first status read is the clean's own: a file written right after it
  // is newer than the list of files to save.
  git::Runner& runner = st().runner;
  auto record = runner.Record;
  bool planted = false;
  runner.Record = [&, record](const git::CommandRecord& rec) {
    if (record) record(rec);
    if (!planted && std::ranges::find(rec.Args, "status") != rec.Args.end()) {
      planted = true;
      repo_.Write("late.txt", "written after the status read\n");
    }
  };
  model::CleanResult r = git_->CleanUntracked(ctx_, id_);
  runner.Record = record;
  ASSERT_THAT(r.Err, IsOk());
  EXPECT_EQ(r.Removed, 3);
  EXPECT_EQ(r.Snapshot.Action, "clean untracked");
  EXPECT_EQ(r.Snapshot.Kind, "abort");
  EXPECT_EQ(repo_.Read("late.txt"), "written after the status read\n");
  EXPECT_FALSE(exists(repo_.Path("loose.txt")));
  EXPECT_FALSE(exists(repo_.Path("link")));
  EXPECT_FALSE(exists(repo_.Path("newdir/deep/file.bin")));
  EXPECT_EQ(repo_.Read("build.log"), "ignored\n");
  EXPECT_EQ(repo_.Read("tracked.txt"), "changed\n");

  ASSERT_EQ(::unlink(repo_.Path("late.txt").c_str()), 0);
  ASSERT_THAT(git_->Restore(ctx_, id_, r.Snapshot.ID), IsOk());
  expectSame(before, capture());
}

TEST_F(CleanUntrackedTest, NothingUntrackedRunsNothing) {
  repo_.Write("a.txt", "a\n");
  repo_.Commit("base");
  open();
  model::CleanResult r = git_->CleanUntracked(ctx_, id_);
  ASSERT_THAT(r.Err, IsOk());
  EXPECT_EQ(r.Removed, 0);
  EXPECT_TRUE(r.Snapshot.ID.empty());
  auto snaps = git_->Snapshots(id_);
  ASSERT_THAT(snaps, IsOk());
  EXPECT_TRUE(snaps->empty());
}

// A file made at a cleaned path after the clean is never overwritten by the
// snapshot's restore.
TEST_F(CleanUntrackedTest, RestoreRefusesOverANewerFile) {
  repo_.Write("a.txt", "a\n");
  repo_.Commit("base");
  repo_.Write("loose.txt", "old\n");
  open();
  model::CleanResult r = git_->CleanUntracked(ctx_, id_);
  ASSERT_THAT(r.Err, IsOk());
  repo_.Write("loose.txt", "newer work\n");
  EXPECT_THAT(git_->Restore(ctx_, id_, r.Snapshot.ID), HasCode("git_restore"));
  EXPECT_EQ(repo_.Read("loose.txt"), "newer work\n");
}

class MergedBranchesTest : public RecoveryFixture {
 protected:
  std::vector<std::string> branches() const {
    std::vector<std::string> out;
    for (const std::string& name :
         base::Fields(repo_.Git({"for-each-ref", "--format=%(refname:short)", "refs/heads/"}))) {
      out.push_back(name);
    }
    return out;
  }
};

TEST_F(MergedBranchesTest, DeletesMergedKeepsTheRest) {
  repo_.Write("a.txt", "a\n");
  repo_.Commit("base");
  for (const char* name : {"merged-1", "merged-2", "elsewhere", "x"}) {
    repo_.Git({"branch", name});
  }
  // A tag named like a branch makes git shorten the branch to "heads/x".
  repo_.Git({"tag", "x"});
  repo_.Git({"switch", "-q", "-c", "unmerged"});
  repo_.Write("b.txt", "b\n");
  repo_.Commit("only here");
  repo_.Git({"switch", "-q", "main"});
  testing::TempDir other;
  repo_.Git({"worktree", "add", "-q", other.Join("wt"), "elsewhere"});
  open();

  auto deleted = git_->DeleteMergedBranches(ctx_, id_);
  ASSERT_THAT(deleted, IsOk());
  EXPECT_EQ(*deleted, (std::vector<std::string>{"merged-1", "merged-2", "x"}));
  EXPECT_EQ(branches(), (std::vector<std::string>{"elsewhere", "main", "unmerged"}));

  auto again = git_->DeleteMergedBranches(ctx_, id_);
  ASSERT_THAT(again, IsOk());
  EXPECT_TRUE(again->empty());
}

TEST_F(MergedBranchesTest, DetachedHeadDeletesNothing) {
  repo_.Write("a.txt", "a\n");
  repo_.Commit("base");
  repo_.Git({"branch", "merged"});
  repo_.Git({"switch", "-q", "--detach", "HEAD"});
  open();
  EXPECT_THAT(git_->DeleteMergedBranches(ctx_, id_),
              HasCode("validation", "git.branch.cleanup", "detached HEAD"));
  EXPECT_EQ(branches(), (std::vector<std::string>{"main", "merged"}));
}

}  // namespace
}  // namespace larkspire::service
