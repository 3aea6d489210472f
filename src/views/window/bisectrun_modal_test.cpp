// The automated bisect dialog in the shown window, offscreen, over a real
// run: the running panel shows the output as it comes (control characters made
// visible), and "Cancel run" ends in the result panel with the paused note
// and "Abort bisect", which asks and then ends the bisect. A switch to
// another repository stops the run there and brings nothing of it along.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <sstream>

#include "locales/catalog_gen.h"
#include "service/service_fixture.h"
#include "testing/scoped_env.h"
#include "views/bisectrun/requests.h"
#include "views/bisectrun/widgets/bisectrun_modal_fixture.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/kit.h"
#include "views/operations/confirms.h"
#include "views/window/repo_window_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class BisectRunModalTest : public RepoWindowTest {
 protected:
  BisectRunModalTest()
      : RepoWindowTest(FakeHost::Run::Threads),
        runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()) {}

  void SetUp() override {
    svc_ = service::NewTestService(nullptr, nullptr, {});
    RepoWindowSetup setup{.watch = false};
    setup.services.Git = svc_.git;
    ASSERT_NO_FATAL_FAILURE(showWindow(std::move(setup)));
    view->dialogs().setAnimated(false);
    first_ = twentySteps(repo);
    ASSERT_NO_FATAL_FAILURE(openShown());
  }
  template <class W>
  W* part(const char* name) {
    return inDialog<W>(kBisectRunDialog, name);
  }

  // Reviews and starts the form's run, whose command waits until fifo is
  // opened for writing: gate is its write end, opened once the run started.
  void startGated(const std::string& fifo, int& gate) {
    QTest::mouseClick(part<QPushButton>("bisectRunReview"), Qt::LeftButton);
    view->sync();
    QTest::mouseClick(part<QPushButton>("bisectRunStart"), Qt::LeftButton);
    view->sync();
    ASSERT_TRUE(app->bisectRunRunning);
    gate = ::open(fifo.c_str(), O_WRONLY);  // the command is running
    ASSERT_GE(gate, 0);
  }

  // Accepts the confirmation the abort asked for: the bisect ends back on
  // main.
  void abortConfirmed() {
    EXPECT_TRUE(app->confirming<operations::ConfirmAbortOperation>());
    app->confirmAccept();
    pump();
    app->refreshGit();
    pump();
    EXPECT_FALSE(app->bisectInProgress());
    EXPECT_EQ(repo.Git({"symbolic-ref", "HEAD"}), "refs/heads/main\n");
  }

  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  service::TestService svc_;
  std::string first_;
};

TEST_F(BisectRunModalTest, LiveOutputAndCancel) {
  app->requests.ask(bisectrun::Open{});
  pump();
  auto* good = part<QLineEdit>("bisectRunGood");
  auto* command = part<QLineEdit>("bisectRunCommand");
  ASSERT_TRUE(good && command);
  QTest::keyClicks(good, QString::fromStdString(first_));
  const std::string fifo = scratch_.Join("gate");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Too long a command keeps "Review and run" off.
  app->bisectRunCommand = std::string(4097, 'x');
  view->sync();
  EXPECT_FALSE(part<QPushButton>("bisectRunReview")->isEnabled());
  app->bisectRunCommand.clear();
  view->sync();
  QTest::keyClicks(command, QString::fromStdString("read x < '" + fifo + "'; exec sleep 600"));
  view->sync();
  ASSERT_TRUE(part<QPushButton>("bisectRunReview")->isEnabled());
  int gate = -1;
  ASSERT_NO_FATAL_FAILURE(startGated(fifo, gate));

  // Lines shown while the run goes on, escape sequences made visible.
  app->appendBisectRunOutput("Bisecting: 9 revisions left to test");
  app->appendBisectRunOutput("\x1b[31mred\x1b[0m");
  view->sync();
  auto* output = part<QPlainTextEdit>("bisectRunOutput");
  ASSERT_TRUE(output);
  EXPECT_TRUE(output->isVisible());
  EXPECT_TRUE(output->toPlainText().contains("Bisecting: 9 revisions left to test"));
  EXPECT_TRUE(output->toPlainText().contains(QString::fromUtf8("⟨U+001B⟩[31mred")));

  auto* cancel = part<QPushButton>("bisectRunCancel");
  ASSERT_TRUE(cancel && cancel->isEnabled());
  QTest::mouseClick(cancel, Qt::LeftButton);
  view->sync();
  EXPECT_EQ(part<QLabel>("bisectRunRunningError")->text(),
            QString::fromStdString(L::WorkbenchBisectRunCancelling()));
  ::close(gate);
  pump();
  app->refreshGit();
  pump();

  EXPECT_FALSE(app->bisectRunRunning);
  EXPECT_EQ(part<QLabel>("bisectRunResultError")->text(),
            QString::fromStdString(L::WorkbenchBisectRunCancelled()));
  EXPECT_TRUE(part<QLabel>("bisectRunStats")->isVisible());
  EXPECT_FALSE(part<QPushButton>("bisectRunOpenCommit")->isVisible());
  auto* abort = part<QPushButton>("bisectRunAbort");
  ASSERT_TRUE(abort && abort->isVisible());
  EXPECT_TRUE(app->bisectInProgress());
  QTest::mouseClick(abort, Qt::LeftButton);
  pump();
  EXPECT_FALSE(app->bisectRunOpen);
  abortConfirmed();
}

TEST_F(BisectRunModalTest, ASwitchCancelsTheRunAndLeavesItsBisectBehind) {
  testing::TempRepo other;
  other.CommitFile("o", "other\n", "other only");
  app->requests.ask(bisectrun::Open{});
  pump();
  QTest::keyClicks(part<QLineEdit>("bisectRunGood"), QString::fromStdString(first_));
  const std::string fifo = scratch_.Join("gate");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  QTest::keyClicks(part<QLineEdit>("bisectRunCommand"),
                   QString::fromStdString("echo old run; read x < '" + fifo + "'; exec sleep 600"));
  view->sync();
  int gate = -1;
  ASSERT_NO_FATAL_FAILURE(startGated(fifo, gate));
  ::close(gate);  // it goes on to a long sleep

  app->openRepo(other.Root());
  // Stopped at once: the new repository's banner and dialog are free.
  ASSERT_FALSE(app->bisectRunRunning) << "the run goes on in the repository left behind";
  pump();  // the killed command's run ends; its outcome is dropped
  ASSERT_TRUE(app->gitRepo);
  EXPECT_EQ(app->gitRepo->Root, other.Root());
  EXPECT_FALSE(app->bisectRunOpen);
  EXPECT_FALSE(app->bisectInProgress());
  EXPECT_TRUE(app->bisectRunOutput.lines.empty());
  EXPECT_TRUE(app->bisectRunError.empty());
  EXPECT_TRUE(app->bisectRunResult.Good.empty());

  // The dialog opens on a fresh form for this repository.
  app->requests.ask(bisectrun::Open{});
  pump();
  ASSERT_TRUE(app->bisectRunOpen);
  EXPECT_EQ(app->bisectRunPanel(), BisectPanel::Form);
  EXPECT_TRUE(part<QLineEdit>("bisectRunGood")->text().isEmpty());
  ASSERT_EQ(app->bisectRunRecent.size(), 1u);
  EXPECT_EQ(app->bisectRunRecent[0].Subject, "other only");
  EXPECT_FALSE(part<QPlainTextEdit>("bisectRunOutput")->toPlainText().contains("old run"));
  app->closeBisectRun();
  pump();

  // Git left the bisect in the first repository, where it can be aborted.
  EXPECT_NE(repo.Git({"bisect", "log"}).find("git bisect start"), std::string::npos);
  app->openRepo(repo.Root());
  pump();
  app->refreshGit();
  pump();
  ASSERT_TRUE(app->bisectInProgress());
  app->requestAbortOperation();
  abortConfirmed();
}

}  // namespace
}  // namespace larkspire::views
