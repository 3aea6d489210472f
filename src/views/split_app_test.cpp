// The split-commit composer in the whole window: a rebase stopped to edit is
// split and continued through the operations feature, and loads landing
// after a repository switch are dropped.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "locales/catalog_gen.h"
#include "views/git_app_fixture.h"
#include "views/split/split_repo_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class SplitRepoWindowTest : public SplitRepoTestOn<GitAppTest> {};

TEST_F(SplitRepoWindowTest, LoadsLandingLateAreDropped) {
  twoCommits();
  open(repo_.Root());
  // closed before the load lands: it stays closed
  app_->requestSplitCommit(target_);
  app_->closeSplitCommit();
  host_.Drain();
  EXPECT_FALSE(app_->splitOpen);
  EXPECT_TRUE(app_->splitRows.empty());

  // opened for another commit meanwhile: the load closes the dialog
  app_->requestSplitCommit(target_);
  app_->splitHash = base_;
  host_.Drain();
  EXPECT_FALSE(app_->splitOpen);
  EXPECT_TRUE(app_->splitRows.empty());

  // the repository switched while loading: the dialog closes
  testing::TempRepo other;
  other.CommitFile("x.txt", "x\n", "x");
  app_->requestSplitCommit(target_);
  ASSERT_TRUE(app_->splitOpen);
  app_->openRepo(other.Root());
  host_.Drain();
  EXPECT_FALSE(app_->splitOpen);
  EXPECT_TRUE(app_->splitRows.empty());
}

TEST_F(SplitRepoWindowTest, RebaseStoppedAtEditIsSplitThenContinued) {
  twoCommits();
  repo_.CommitFile("later.txt", "later\n", "Later");
  // Stop at the target, as an "edit" entry does.
  ASSERT_EQ(testing::RunGit(repo_.Root(), {"-c", "sequence.editor=sed -i -e 1s/^pick/edit/",
                                           "rebase", "-i", base_})
                .ExitStatus,
            0);
  open(repo_.Root());
  ASSERT_TRUE(app_->gitStatus);
  ASSERT_TRUE(app_->gitStatus->Operation.EditStop);
  EXPECT_FALSE(canSplitHead(*app_, target_));
  ASSERT_TRUE(canSplitRebaseHead(*app_, target_));
  app_->requestSplitCommit(target_);
  host_.Drain();
  ASSERT_TRUE(app_->splitEditStop);
  ASSERT_TRUE(app_->splitBlocked.empty()) << app_->splitBlocked;
  tickAndName();
  app_->runSplitCommit();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  ASSERT_TRUE(app_->splitOpen) << "the result panel shows";
  ASSERT_EQ(app_->splitResult.Commits.size(), 3u);
  EXPECT_EQ(app_->splitResult.Commits.back(), repo_.Head());
  EXPECT_EQ(app_->splitResult.BackupRef.rfind("refs/larkspire/pre-split/", 0), 0u);
  EXPECT_TRUE(app_->splitSubject.empty());
  EXPECT_TRUE(app_->splitRows.empty());
  EXPECT_EQ(app_->gitStatus->Operation.Kind, "rebase") << "the rebase stays stopped";

  const std::string backup = app_->splitResult.BackupRef;
  app_->continueSplitRebase();
  EXPECT_FALSE(app_->splitOpen);
  EXPECT_TRUE(app_->splitResult.Commits.empty());
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_TRUE(app_->gitStatus->Operation.Kind.empty());
  EXPECT_EQ(subjects(base_ + "..HEAD"), "First part\nSecond part\nTarget subject\nLater\n");
  EXPECT_EQ(repo_.Git({"rev-parse", backup}), target_ + "\n");
}

}  // namespace
}  // namespace larkspire::views
