// Conflict memory over the real Git service: the switches write the local
// configuration, a resolution recorded in one merge is reused in another,
// "Reuse recorded resolutions" resolves the same conflict in another file,
// forgetting asks first and says whether Git had a recording, a bare
// repository is refused, the busy flag keeps one task at a time and a
// result for a repository no longer shown is dropped.

#include <gtest/gtest.h>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/rerere/rerere_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class RerereRepoTest : public GitPartTest<RererePart, registerRerere> {
 protected:
  // main and side both change a.txt from "base": merging side conflicts.
  void divergedBranches() {
    repo_.CommitFile("a.txt", "base\n", "base");
    repo_.Git({"checkout", "-q", "-b", "side"});
    repo_.CommitFile("a.txt", "side\n", "side");
    repo_.Git({"checkout", "-q", "main"});
    repo_.CommitFile("a.txt", "main\n", "main");
  }
  void mergeSide() {
    const testing::GitRun run = testing::RunGit(repo_.Root(), {"merge", "-q", "side"});
    ASSERT_NE(run.ExitStatus, 0) << "the merge was to conflict";
  }
  std::string config(const std::string& key) {
    return testing::RunGit(repo_.Root(), {"config", "--local", "--get", key}).Stdout;
  }
  void openDialog() {
    app_->openRerere();
    host_.Drain();
    ASSERT_TRUE(app_->rerereOpen);
    ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  }

  testing::TempRepo repo_;
};

TEST_F(RerereRepoTest, SwitchesWriteBothKeysAndTheReloadShowsThem) {
  divergedBranches();
  open(repo_.Root());
  openDialog();
  EXPECT_FALSE(app_->rerereStatus.Enabled);
  EXPECT_FALSE(app_->rerereStatus.HasConflict);

  // auto-update is ignored while memory is off
  app_->setRerereAutoUpdate(true);
  EXPECT_FALSE(app_->rerereBusy);

  app_->setRerereEnabled(true);
  EXPECT_TRUE(app_->rerereBusy);
  app_->setRerereEnabled(false);  // busy: ignored
  host_.Drain();
  EXPECT_EQ(config("rerere.enabled"), "true\n");
  EXPECT_EQ(config("rerere.autoupdate"), "false\n");
  EXPECT_TRUE(app_->rerereStatus.Enabled);
  EXPECT_FALSE(app_->rerereBusy);

  // auto-update on writes enabled as well; off keeps the shown auto-update
  app_->setRerereAutoUpdate(true);
  host_.Drain();
  EXPECT_TRUE(app_->rerereStatus.AutoUpdate);
  app_->setRerereEnabled(false);
  host_.Drain();
  EXPECT_EQ(config("rerere.enabled"), "false\n");
  EXPECT_EQ(config("rerere.autoupdate"), "true\n");
  EXPECT_FALSE(app_->rerereStatus.Enabled);
  EXPECT_TRUE(app_->rerereStatus.AutoUpdate);
}

TEST_F(RerereRepoTest, AResolutionRecordedInOneMergeIsReusedInAnother) {
  divergedBranches();
  open(repo_.Root());
  openDialog();
  app_->setRerereEnabled(true);
  host_.Drain();

  // the first merge: resolved by hand and committed, which records it
  mergeSide();
  app_->loadRerere();
  host_.Drain();
  EXPECT_TRUE(app_->rerereStatus.HasConflict);
  EXPECT_EQ(app_->rerereStatus.Remaining, (std::vector<std::string>{"a.txt"}));
  EXPECT_EQ(app_->rerereStatus.Recorded, (std::vector<std::string>{"a.txt"}));
  repo_.Write("a.txt", "resolved\n");
  repo_.Git({"add", "a.txt"});
  repo_.Git({"commit", "-q", "--no-edit"});
  repo_.Git({"reset", "-q", "--hard", "HEAD~1"});

  // the second merge: Git reuses the resolution, nothing is left to reuse
  mergeSide();
  EXPECT_EQ(repo_.Read("a.txt"), "resolved\n");
  app_->loadRerere();
  host_.Drain();
  EXPECT_TRUE(app_->rerereStatus.HasConflict);
  EXPECT_TRUE(app_->rerereStatus.Remaining.empty());
  EXPECT_FALSE(app_->rerereCanApply());

  // forgetting asks first, then says whether Git had a recording
  app_->requestForgetRerere(" a.txt ");
  ASSERT_TRUE(app_->confirmOpen());
  app_->confirmAccept();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchRerereForgetDone());
  app_->forgetRerere("a.txt");
  host_.Drain();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchRerereForgetNone("a.txt"));
}

TEST_F(RerereRepoTest, ReusingAppliesOneResolutionToTheSameConflictElsewhere) {
  // a.txt and b.txt conflict alike, c.txt otherwise
  repo_.Write("a.txt", "base\n");
  repo_.Write("b.txt", "base\n");
  repo_.Write("c.txt", "base c\n");
  repo_.Commit("base");
  repo_.Git({"checkout", "-q", "-b", "side"});
  repo_.Write("a.txt", "side\n");
  repo_.Write("b.txt", "side\n");
  repo_.Write("c.txt", "side c\n");
  repo_.Commit("side");
  repo_.Git({"checkout", "-q", "main"});
  repo_.Write("a.txt", "main\n");
  repo_.Write("b.txt", "main\n");
  repo_.Write("c.txt", "main c\n");
  repo_.Commit("main");

  // memory off: the conflicted paths of the status are listed, nothing reused
  mergeSide();
  open(repo_.Root());
  openDialog();
  EXPECT_FALSE(app_->rerereStatus.Enabled);
  EXPECT_EQ(app_->rerereStatus.Remaining, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  EXPECT_FALSE(app_->rerereCanApply());
  app_->applyRerere();  // ignored
  EXPECT_FALSE(app_->rerereBusy);

  repo_.Git({"merge", "--abort"});
  app_->setRerereEnabled(true);
  host_.Drain();
  mergeSide();
  app_->loadRerere();
  host_.Drain();
  ASSERT_EQ(app_->rerereStatus.Remaining.size(), 3u);

  repo_.Write("a.txt", "resolved\n");
  ASSERT_TRUE(app_->rerereCanApply());
  app_->applyRerere();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(repo_.Read("b.txt"), "resolved\n");
  EXPECT_EQ(app_->rerereStatus.Remaining, (std::vector<std::string>{"c.txt"}));
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchRerereApplied());
  EXPECT_FALSE(base::TrimSpace(app_->rerereDiff).empty());

  // nothing recorded fits c.txt
  app_->applyRerere();
  host_.Drain();
  EXPECT_EQ(app_->rerereStatus.Remaining, (std::vector<std::string>{"c.txt"}));
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchRerereAppliedNone());
}

TEST_F(RerereRepoTest, AForgetOutsideTheRepositoryIsRefused) {
  divergedBranches();
  open(repo_.Root());
  openDialog();
  for (const char* path : {"../x", "/etc/passwd", "."}) {
    app_->forgetRerere(path);
    host_.Drain();
    EXPECT_EQ(app_->errorCode(), "validation") << path;
    EXPECT_TRUE(app_->rerereOpen);
  }
}

TEST_F(RerereRepoTest, ABareRepositoryIsRefusedInTheBanner) {
  testing::TempRepo bare(true);
  open(bare.Root());
  ASSERT_TRUE(app_->gitRepo);
  app_->openRerere();
  host_.Drain();
  EXPECT_FALSE(app_->rerereOpen);
  EXPECT_EQ(app_->errorCode(), "git_bare");
}

TEST_F(RerereRepoTest, ASwitchClosesTheDialogAndDropsItsLoad) {
  divergedBranches();
  testing::TempRepo other;
  other.CommitFile("b.txt", "b\n", "b");
  mergeSide();
  open(repo_.Root());
  openDialog();
  ASSERT_TRUE(app_->rerereStatus.HasConflict);
  app_->loadRerere();  // lands after the switch
  open(other.Root());
  EXPECT_FALSE(app_->rerereOpen);
  EXPECT_FALSE(app_->rerereStatus.HasConflict);
  EXPECT_TRUE(app_->rerereStatus.Remaining.empty());
}

}  // namespace
}  // namespace larkspire::views
