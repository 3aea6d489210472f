// The automated bisect in the whole window: whole runs of `git bisect run`
// with a shell command over 200 commits (found, only skipped, stopped by the
// command, cancelled) leave their bisect in progress until "Abort bisect"
// ends it through the operation banner's abort; the found commit opens in
// the history.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/bisectrun/bisectrun_fixture.h"
#include "views/git_app_fixture.h"
#include "views/operations/confirms.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class BisectRunAppTest : public BisectRunOn<GitAppTest> {
 protected:
  // The run left its bisect in progress; "Abort bisect" on the result panel
  // closes the dialog, asks, and the abort puts main back at its tip.
  void expectLeftThenAbort() {
    ASSERT_EQ(app_->bisectRunPanel(), BisectPanel::Result);
    EXPECT_TRUE(app_->bisectInProgress());
    EXPECT_TRUE(app_->bisectRunCanAbort());
    app_->requestAbortBisectRun();
    EXPECT_FALSE(app_->bisectRunOpen);
    EXPECT_TRUE(app_->confirming<operations::ConfirmAbortOperation>());
    app_->confirmAccept();
    host_.Drain();
    expectRestored();
  }
};

TEST_F(BisectRunAppTest, FoundCommitIsToastedAndOpens) {
  run(hashes_.front(), "test \"$(cat n)\" -lt 117");
  ASSERT_EQ(app_->bisectRunPanel(), BisectPanel::Result);
  const model::BisectRunResult& r = app_->bisectRunResult;
  EXPECT_EQ(r.Status, model::bisect_run_status::Found);
  EXPECT_EQ(r.FirstBad, hashes_[116]);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchBisectRunFoundToast(hashes_[116].substr(0, 7)));
  EXPECT_EQ(app_->bisectRunShortRange(),
            hashes_.front().substr(0, 7) + ".." + hashes_.back().substr(0, 7));
  EXPECT_FALSE(app_->bisectRunOutput.lines.empty());
  // The bisect stays for the user to inspect; the banner offers the marks
  // and the abort again, and another run waits until it is aborted.
  EXPECT_TRUE(app_->bisectInProgress());
  EXPECT_TRUE(app_->bisectRunCanAbort());
  app_->openBisectRunCommit();
  host_.Drain();
  EXPECT_FALSE(app_->bisectRunOpen);
  EXPECT_EQ(app_->workbenchTab(), WorkbenchTab::History);
  app_->openBisectRun();
  host_.Drain();
  EXPECT_TRUE(app_->bisectRunBlocked());
  EXPECT_FALSE(app_->bisectRunCanReview());
  app_->closeBisectRun();
  app_->requestAbortOperation();
  app_->confirmAccept();
  host_.Drain();
  expectRestored();
}

TEST_F(BisectRunAppTest, SkippedAndStoppedRunsShowTheirCounts) {
  run(hashes_[195], "exit 125");
  EXPECT_EQ(app_->bisectRunResult.Status, model::bisect_run_status::Skipped);
  EXPECT_FALSE(app_->bisectRunResult.Candidates.empty());
  EXPECT_EQ(app_->bisectRunResult.Skipped, app_->bisectRunResult.Steps);
  expectLeftThenAbort();

  run(hashes_.front(), "exit 200");
  EXPECT_EQ(app_->bisectRunPanel(), BisectPanel::Result);
  EXPECT_EQ(app_->bisectRunResult.Status, model::bisect_run_status::Failed);
  EXPECT_EQ(app_->bisectRunResult.CommandExitCode, 200);
  expectLeftThenAbort();
}

TEST_F(BisectRunAppTest, OutputArrivesInBatchesNotLineByLine) {
  app_->openBisectRun();
  host_.Drain();
  app_->bisectRunGood = hashes_[190];
  app_->bisectRunCommand = "i=0; while [ $i -lt 5000 ]; do echo line $i; i=$((i+1)); done; exit 0";
  app_->requestBisectRun();
  app_->startBisectRun();
  // Thousands of lines wait behind one posted step.
  EXPECT_EQ(host_.Posted(), 1u);
  host_.Drain();
  EXPECT_EQ(app_->bisectRunOutput.lines.size(), kBisectOutputLines);
  EXPECT_EQ(app_->bisectRunResult.Status, model::bisect_run_status::Found);
  expectLeftThenAbort();
}

class BisectRunThreadsTest : public GitAppTest {
 protected:
  BisectRunThreadsTest() : GitAppTest(FakeHost::Run::Threads) {}
  void drainAll() {
    while (host_.Drain() > 0) {
    }
  }
  testing::TempRepo repo_;
};

// The command blocks reading a FIFO: opening it for writing returns once
// the run is inside the command, with no timing involved.
TEST_F(BisectRunThreadsTest, CancelDuringTheCommandPausesTheBisectAndKeepsTheCounts) {
  const auto hashes = testing::LinearHistory(repo_, 200);
  app_->openRepo(repo_.Root());
  drainAll();
  const std::string fifo = scratch_.Join("gate");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  app_->openBisectRun();
  drainAll();
  app_->bisectRunGood = hashes.front();
  app_->bisectRunCommand = "echo waiting; read x < '" + fifo + "'; exec sleep 600";
  app_->requestBisectRun();
  app_->startBisectRun();
  ASSERT_TRUE(app_->bisectRunRunning);
  const int gate = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(gate, 0);

  // Closed during the run, the dialog does not open again until it ends;
  // the banner cancels it.
  app_->closeBisectRun();
  app_->openBisectRun();
  EXPECT_FALSE(app_->bisectRunOpen);
  EXPECT_EQ(app_->bisectRunPanel(), BisectPanel::Running);

  app_->cancelBisectRun();
  EXPECT_EQ(app_->bisectRunError, L::WorkbenchBisectRunCancelling());
  ::close(gate);
  drainAll();
  app_->refreshGit();
  drainAll();
  EXPECT_FALSE(app_->bisectRunRunning);
  EXPECT_EQ(app_->bisectRunPanel(), BisectPanel::Result);
  EXPECT_EQ(app_->bisectRunError, L::WorkbenchBisectRunCancelled());
  EXPECT_EQ(app_->bisectRunResult.Good, hashes.front());
  EXPECT_TRUE(app_->bisectRunResult.Status.empty());
  // The range is still resumable, and "Abort bisect" ends it.
  EXPECT_TRUE(app_->bisectInProgress());
  EXPECT_TRUE(app_->bisectRunCanAbort());
  EXPECT_NE(repo_.Git({"bisect", "log"}).find("git bisect start"), std::string::npos);
  app_->requestAbortBisectRun();
  EXPECT_TRUE(app_->confirming<operations::ConfirmAbortOperation>());
  app_->confirmAccept();
  drainAll();
  app_->refreshGit();
  drainAll();
  EXPECT_FALSE(app_->bisectInProgress());
  EXPECT_EQ(repo_.Git({"symbolic-ref", "HEAD"}), "refs/heads/main\n");
  EXPECT_EQ(repo_.Head(), hashes.back());
}

}  // namespace
}  // namespace larkspire::views
