// The conflict memory dialog over the rerere part alone: once the last
// recorded resolution is forgotten, the room its list had lies above the
// footer and the texts keep their place and height.

#include "views/rerere/widgets/rerere_modal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/kit/held_layout_checks.h"
#include "views/kit/qt_app_fixture.h"
#include "views/rerere/rerere_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

class RerereModalTest : public PartTest<RererePart, registerRerere, QtAppTest> {
 protected:
  RerereModalTest() { registerRerereModal(dialogs_.dialogs(), *app_); }

  DialogWindow dialogs_{*app_, DialogWindow::Active};
};

TEST_F(RerereModalTest, TheLastResolutionForgottenLeavesTheRoomAboveTheFooter) {
  app_->rerereStatus.Enabled = true;
  app_->rerereStatus.Recorded = {"src/a.txt", "src/b.txt", "src/c.txt"};
  app_->rerereOpen = true;
  dialogs_.pump();
  QWidget* panel = dialogs_.panel(kRerereDialog);
  ASSERT_TRUE(panel);
  QWidget* modal = panel->findChild<QWidget*>("rerereModal");
  QWidget* close = panel->findChild<QWidget*>("rerereClose");
  ASSERT_TRUE(modal && close);
  QLabel* hint = nullptr;
  for (QLabel* l : modal->findChildren<QLabel*>()) {
    if (l->isVisible() && l->parentWidget() == modal && (!hint || l->y() < hint->y())) hint = l;
  }
  ASSERT_NE(hint, nullptr);
  const HeldLayout opened = heldLayout(*modal, *hint, *close);

  while (!app_->rerereStatus.Recorded.empty()) {
    app_->rerereStatus.Recorded.pop_back();
    dialogs_.pump();
  }
  EXPECT_EQ(heldLayout(*modal, *hint, *close), opened);
  expectTextsAtTheirHeight(*modal);
}

}  // namespace
}  // namespace larkspire::views
