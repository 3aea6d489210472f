// The automated bisect dialog: the output ring, the command check, the
// panels from form to result, and whole runs of `git bisect run` with a
// shell command over 200 commits (found, only skipped, stopped by the
// command, cancelled, refused before it started). Every run that started
// leaves its bisect in progress until "Abort bisect" ends it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/framework/git_app_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

TEST(BisectOutputRing, KeepsTheNewestWithinLinesAndBytes) {
  struct Case {
    const char* name;
    int lines;
    size_t width;
    size_t wantLines;
  };
  const std::vector<Case> cases = {
      {"500 short lines keep the last 200", 500, 3, 200},
      {"300-byte lines stop at 24,576 bytes", 100, 300, 81},
      {"one line of 30,000 bytes stays alone", 1, 30'000, 1},
  };
  for (const Case& c : cases) {
    BisectOutputRing ring;
    for (int i = 0; i < c.lines; ++i) {
      std::string line = std::to_string(i);
      line.resize(c.width, '.');
      ring.append(line);
    }
    EXPECT_EQ(ring.lines.size(), c.wantLines) << c.name;
    EXPECT_TRUE(ring.lines.back().starts_with(std::to_string(c.lines - 1))) << c.name;
    int64_t bytes = 0;
    for (const auto& l : ring.lines) bytes += static_cast<int64_t>(l.size()) + 1;
    EXPECT_EQ(ring.bytes, bytes) << c.name;
  }
  // A long line pushes out everything before it.
  BisectOutputRing ring;
  ring.append("a");
  ring.append(std::string(30'000, 'x'));
  EXPECT_EQ(ring.lines.size(), 1u);
}

TEST(BisectCommand, OneTo4096BytesWithoutNUL) {
  struct Case {
    std::string command;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"", false},
      {"   ", false},
      {"make test", true},
      {std::string(4096, 'x'), true},
      {"  " + std::string(4096, 'x') + "\n", true},
      {std::string(4097, 'x'), false},
      {std::string("true\0x", 6), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bisectCommandValid(c.command), c.ok) << c.command.size();
  }
}

// Commit i (1-based) sets file "n" to i; returns the hashes oldest first.
std::vector<std::string> linearHistory(const testing::TempRepo& repo, int count) {
  std::string stream;
  for (int i = 1; i <= count; ++i) {
    const std::string msg = "step " + std::to_string(i) + "\n";
    const std::string content = std::to_string(i) + "\n";
    stream += "commit refs/heads/main\nmark :" + std::to_string(i) +
              "\ncommitter T <t@example.com> " + std::to_string(1'700'000'000 + i) +
              " +0000\ndata " + std::to_string(msg.size()) + "\n" + msg;
    if (i > 1) stream += "from :" + std::to_string(i - 1) + "\n";
    stream += "M 100644 inline n\ndata " + std::to_string(content.size()) + "\n" + content + "\n";
  }
  auto run = testing::RunGit(repo.Root(), {"fast-import", "--quiet"}, stream);
  EXPECT_EQ(run.ExitStatus, 0) << run.Stderr;
  repo.Git({"checkout", "-q", "-f", "main"});
  std::vector<std::string> hashes;
  std::istringstream in(repo.Git({"rev-list", "--reverse", "main"}));
  for (std::string line; std::getline(in, line);) hashes.push_back(line);
  return hashes;
}

class BisectRunAppTest : public GitAppTest {
 protected:
  void SetUp() override {
    hashes_ = linearHistory(repo_, 200);
    open(repo_.Root());
    ASSERT_TRUE(app_->gitRepo);
  }
  // Opens the dialog and runs command over the whole history.
  void run(const std::string& good, const std::string& command) {
    app_->openBisectRun();
    host_.Drain();
    app_->bisectRunGood = good;
    app_->bisectRunCommand = command;
    app_->requestBisectRun();
    ASSERT_EQ(app_->bisectRunPanel(), BisectPanel::Confirm);
    app_->startBisectRun();
    host_.Drain();
  }
  // No bisect is left and main is checked out at its tip.
  void expectRestored() {
    EXPECT_EQ(repo_.Git({"symbolic-ref", "HEAD"}), "refs/heads/main\n");
    EXPECT_EQ(repo_.Head(), hashes_.back());
    EXPECT_FALSE(app_->bisectInProgress());
  }
  // The run left its bisect in progress; "Abort bisect" on the result panel
  // closes the dialog, asks, and the abort puts main back at its tip.
  void expectLeftThenAbort() {
    ASSERT_EQ(app_->bisectRunPanel(), BisectPanel::Result);
    EXPECT_TRUE(app_->bisectInProgress());
    EXPECT_TRUE(app_->bisectRunCanAbort());
    app_->requestAbortBisectRun();
    EXPECT_FALSE(app_->bisectRunOpen);
    EXPECT_EQ(app_->confirmKind, "abort-operation");
    app_->confirmAccept();
    host_.Drain();
    expectRestored();
  }
  testing::TempRepo repo_;
  std::vector<std::string> hashes_;
};

TEST_F(BisectRunAppTest, FormReviewBackAndRecentCommits) {
  app_->openBisectRun();
  EXPECT_TRUE(app_->bisectRunOpen);
  EXPECT_EQ(app_->bisectRunBad, "HEAD");
  EXPECT_TRUE(app_->bisectRunGood.empty());
  host_.Drain();
  ASSERT_EQ(app_->bisectRunRecent.size(), 6u);
  app_->useBisectRunRecent(app_->bisectRunRecent[3].Hash);
  EXPECT_EQ(app_->bisectRunGood, hashes_[196]);

  app_->bisectRunCommand = std::string(4097, 'x');
  EXPECT_FALSE(app_->bisectRunCanReview());
  app_->requestBisectRun();
  EXPECT_EQ(app_->bisectRunPanel(), BisectPanel::Form);
  EXPECT_FALSE(app_->bisectRunError.empty());
  app_->bisectRunCommand = " true ";
  EXPECT_TRUE(app_->bisectRunCanReview());
  app_->requestBisectRun();
  EXPECT_EQ(app_->bisectRunPanel(), BisectPanel::Confirm);
  EXPECT_TRUE(app_->bisectRunError.empty());
  EXPECT_EQ(app_->bisectRunRangeLabel(), hashes_[196] + "..HEAD");
  app_->backBisectRun();
  EXPECT_EQ(app_->bisectRunPanel(), BisectPanel::Form);
  EXPECT_EQ(app_->bisectRunCommand, " true ");
}

TEST_F(BisectRunAppTest, FoundCommitIsToastedAndOpens) {
  run(hashes_.front(), "test \"$(cat n)\" -lt 117");
  ASSERT_EQ(app_->bisectRunPanel(), BisectPanel::Result);
  const model::BisectRunResult& r = app_->bisectRunResult;
  EXPECT_EQ(r.Status, model::bisect_run_status::Found);
  EXPECT_EQ(r.FirstBad, hashes_[116]);
  EXPECT_EQ(app_->toastMsg, L::WorkbenchBisectRunFoundToast(hashes_[116].substr(0, 7)));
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
  EXPECT_EQ(app_->workbenchTab(), 2);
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

TEST_F(BisectRunAppTest, ARefusedRunGoesBackToTheFormWithItsMessage) {
  run(hashes_.back(), "true");  // good and bad are the same commit
  EXPECT_EQ(app_->bisectRunPanel(), BisectPanel::Form);
  EXPECT_EQ(app_->bisectRunError, L::ErrorsGitBisectRange());
  expectRestored();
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

class BisectRunThreadsTest : public ::testing::Test {
 protected:
  BisectRunThreadsTest()
      : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()), host_(FakeHost::Run::Threads) {
    svc_ = service::NewTestService(nullptr, nullptr, {});
    service::Services services;
    services.Git = svc_.git;
    app_ = newTestApp(&host_, config::Default(), services);
    svc_.git->SetOnRepoChange({});
    host_.Drain();
  }
  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  service::TestService svc_;
  FakeHost host_;
  std::unique_ptr<App> app_;
  void drainAll() {
    while (host_.Drain() > 0) {
    }
  }
  testing::TempRepo repo_;
};

// The command blocks reading a FIFO: opening it for writing returns once
// the run is inside the command, with no timing involved.
TEST_F(BisectRunThreadsTest, CancelDuringTheCommandPausesTheBisectAndKeepsTheCounts) {
  const auto hashes = linearHistory(repo_, 200);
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
  EXPECT_EQ(app_->confirmKind, "abort-operation");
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
