// The commit bar's undo notice in a real window over a real repository,
// offscreen: a discard shows it, its button puts the file back, and it hides
// after 60 seconds of the bar's clock.

#include <gtest/gtest.h>

#include <QTest>

#include "locales/catalog_gen.h"
#include "views/window/repo_window_fixture.h"
#include "views/workbench/widgets/commit_bar.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class UndoNoticeTest : public RepoWindowTest {
 protected:
  void SetUp() override {
    repo.CommitFile("a.txt", "a\n", "Add a");
    repo.Write("a.txt", "a changed\n");
    ASSERT_NO_FATAL_FAILURE(openRepoWindow());
    ASSERT_TRUE(bar());
    now_ = base::Time::Now();
    bar()->setClock([this] { return now_; });
  }

  CommitBar* bar() {
    WorkbenchMain* main = workbench();
    return main ? main->commitBar() : nullptr;
  }

  void discard() {
    app->discardFiles({"a.txt"});
    pump();
    ASSERT_EQ(repo.Read("a.txt"), "a\n");
    now_ = app->gitSnapshotAt;
    view->sync();
  }

  base::Time now_;
};

TEST_F(UndoNoticeTest, TheButtonPutsTheFileBack) {
  ASSERT_NO_FATAL_FAILURE(discard());
  ASSERT_TRUE(bar()->recoveryHint()->isVisible());
  EXPECT_EQ(bar()->restoreButton()->label().toStdString(), L::WorkbenchUndoReset());
  ASSERT_TRUE(bar()->restoreButton()->isEnabled());

  QTest::mouseClick(bar()->restoreButton(), Qt::LeftButton);
  pump();
  EXPECT_EQ(repo.Read("a.txt"), "a changed\n");
  EXPECT_TRUE(app->gitLastSnapshot.ID.empty());
  EXPECT_FALSE(bar()->recoveryHint()->isVisible());
}

TEST_F(UndoNoticeTest, HidesAfterSixtySecondsOfTheClock) {
  ASSERT_NO_FATAL_FAILURE(discard());
  now_ = now_.Add(std::chrono::seconds(59));
  view->sync();
  EXPECT_TRUE(bar()->recoveryHint()->isVisible());

  now_ = app->gitSnapshotAt.Add(std::chrono::seconds(60));
  view->sync();
  EXPECT_FALSE(bar()->recoveryHint()->isVisible());
  EXPECT_FALSE(app->gitLastSnapshot.ID.empty()) << "kept until past 60 s";

  now_ = now_.Add(std::chrono::milliseconds(1));
  view->sync();
  EXPECT_FALSE(bar()->recoveryHint()->isVisible());
  EXPECT_TRUE(app->gitLastSnapshot.ID.empty());
}

}  // namespace
}  // namespace larkspire::views
