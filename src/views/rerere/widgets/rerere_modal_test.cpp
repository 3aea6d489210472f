// The conflict memory dialog in a shown window: once the last recorded
// resolution is forgotten, the room its list had lies above the footer and
// the texts keep their place and height.

#include "views/rerere/widgets/rerere_modal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "views/app.h"
#include "views/framework/test_fakes.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/held_layout_checks.h"
#include "views/kit/qt_app_fixture.h"
#include "views/window/window_view.h"

namespace larkspire::views {
namespace {

class RerereModalTest : public QtAppTest {
 protected:
  RerereModalTest() {
    app = newTestApp(&host);
    app->gitRecentLoaded = true;
    app->Navigate("/workbench");
    view = std::make_unique<WindowView>(*app);
    view->resize(1300, 900);
    view->show();
  }

  void pump() {
    for (int round = 0; round < 3; ++round) {
      while (host.Drain() > 0) {
      }
      QApplication::processEvents();
      view->sync();
    }
  }

  FakeHost host;
  std::unique_ptr<App> app;
  std::unique_ptr<WindowView> view;
};

TEST_F(RerereModalTest, TheLastResolutionForgottenLeavesTheRoomAboveTheFooter) {
  app->rerereStatus.Enabled = true;
  app->rerereStatus.Recorded = {"src/a.txt", "src/b.txt", "src/c.txt"};
  app->rerereOpen = true;
  pump();
  QWidget* panel = view->dialogs().panel(kRerereDialog);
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

  while (!app->rerereStatus.Recorded.empty()) {
    app->rerereStatus.Recorded.pop_back();
    pump();
  }
  EXPECT_EQ(heldLayout(*modal, *hint, *close), opened);
  expectTextsAtTheirHeight(*modal);
}

}  // namespace
}  // namespace larkspire::views
