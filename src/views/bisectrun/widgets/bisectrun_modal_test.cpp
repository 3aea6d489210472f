// The automated bisect dialog over the bisect part alone, offscreen, on a
// dialog stack of its own over a real repository: the recent commits offered
// for the good revision arrive after the dialog is shown, and it grows to
// hold them.

#include "views/bisectrun/widgets/bisectrun_modal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include "testing/temp_repo.h"
#include "views/bisectrun/bisectrun_part.h"
#include "views/bisectrun/requests.h"
#include "views/bisectrun/widgets/bisectrun_modal_fixture.h"
#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/kit/qt_app_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

class BisectRunModalTest : public GitPartTest<BisectRunPart, registerBisectRun, QtAppTest> {
 protected:
  BisectRunModalTest() { registerBisectRunModal(dialogs_.dialogs(), *app_); }

  void SetUp() override {
    twentySteps(repo);
    open(repo.Root());
    dialogs_.pump();
    ASSERT_TRUE(app_->gitRepo);
  }

  testing::TempRepo repo;
  DialogWindow dialogs_{*app_, DialogWindow::Active};
};

// The recent commits offered for the good revision arrive after the dialog
// is shown: the dialog grows to hold them, each row at its natural height.
TEST_F(BisectRunModalTest, RecentCommitsTakeTheirHeight) {
  app_->requests.ask(bisectrun::Open{});
  dialogs_.sync();
  QApplication::processEvents();
  ASSERT_TRUE(app_->bisectRunRecentBusy);
  while (host_.Drain() > 0) {
  }
  dialogs_.sync();  // the one sync of the answer; then only the event loop runs
  QApplication::processEvents();
  QApplication::processEvents();
  QWidget* panel = dialogs_.panel(kBisectRunDialog);
  ASSERT_TRUE(panel);
  const QList<QPushButton*> uses = panel->findChildren<QPushButton*>("bisectRunUse");
  ASSERT_EQ(uses.size(), 6);
  int below = 0;
  for (QPushButton* use : uses) {
    QWidget* row = use->parentWidget();
    EXPECT_GE(row->height(), row->sizeHint().height());
    const int top = row->mapTo(panel, QPoint(0, 0)).y();
    EXPECT_GE(top, below);  // no row over the one before
    below = top + row->height();
  }
  EXPECT_GE(panel->height(), panel->hasHeightForWidth() ? panel->heightForWidth(panel->width())
                                                        : panel->sizeHint().height());
}

}  // namespace
}  // namespace larkspire::views
