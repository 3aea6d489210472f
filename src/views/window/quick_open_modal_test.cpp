// Quick open in a window, offscreen, driven by the keyboard: Ctrl+P opens
// it with the field focused while the list loads, typing ranks the files,
// Down moves the selection and Enter shows the chosen file in the Files tab;
// Ctrl+Enter (as the footer says) opens it in the editor instead.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include "locales/catalog_gen.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/qt_app_fixture.h"
#include "views/quickopen/widgets/quick_open_fixture.h"
#include "views/test_fakes.h"
#include "views/window/window_view.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class QuickOpenModalTest : public QtAppTest, protected QuickOpenDialogOn<WholeWindow> {
 protected:
  void SetUp() override {
    view = std::make_unique<WindowView>(*app);
    view->dialogs().setAnimated(false);
    view->resize(1300, 900);
    view->show();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    frame();
  }
  // The fake host's Refresh does not sync the window: the test does.
  void frame() {
    host.Drain();
    view->sync();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  template <class W>
  W* part(const char* name) {
    QWidget* panel = view->dialogs().panel(kQuickOpenDialog);
    return panel ? panel->findChild<W*>(name) : nullptr;
  }
  std::string row(int i) { return listedRow(*part<QListView>("quickOpenList"), i); }

  std::unique_ptr<WindowView> view;
};

TEST_F(QuickOpenModalTest, CtrlPTypeDownEnterShowsTheFile) {
  QTest::keyClick(view.get(), Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(app->quickOpen);
  EXPECT_TRUE(app->quickLoading);
  view->sync();
  auto* field = part<QLineEdit>("quickOpenQuery");
  ASSERT_TRUE(field);
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(field->accessibleName().toStdString(), L::QuickOpenTitle());
  auto* loading = view->dialogs().panel(kQuickOpenDialog)->findChild<QWidget*>("quickOpenLoading");
  ASSERT_TRUE(loading);
  EXPECT_TRUE(loading->isVisibleTo(view->dialogs().panel(kQuickOpenDialog)));
  frame();
  EXPECT_FALSE(loading->isVisibleTo(view->dialogs().panel(kQuickOpenDialog)));

  QTest::keyClicks(field, "config");
  frame();
  EXPECT_EQ(app->quickQuery, "config");
  auto* list = part<QListView>("quickOpenList");
  ASSERT_TRUE(list && list->isVisible());
  ASSERT_EQ(list->model()->rowCount(), 2);
  EXPECT_EQ(row(0), "src/config.h");  // the shorter path at an equal score
  EXPECT_EQ(row(1), "src/config.cpp");

  QTest::keyClick(field, Qt::Key_Down);
  frame();
  EXPECT_EQ(app->quickSelected, 1);
  QTest::keyClick(field, Qt::Key_Down);  // stays on the last row
  frame();
  EXPECT_EQ(app->quickSelected, 1);
  QTest::keyClick(field, Qt::Key_Return);
  frame();
  EXPECT_FALSE(app->quickOpen);
  EXPECT_FALSE(view->dialogs().panel(kQuickOpenDialog)->isVisible());
  EXPECT_EQ(app->filesTarget, (FilesTarget{"src/config.cpp", "src/config.cpp", true, 0}));
  EXPECT_EQ(app->router.Path(), "/workbench");
  EXPECT_EQ(app->workbenchTab(), WorkbenchTab::Files);

  // Reopened, the file comes first, marked recent.
  QTest::keyClick(view.get(), Qt::Key_P, Qt::ControlModifier);
  frame();
  EXPECT_EQ(row(0), "src/config.cpp");
  EXPECT_EQ(app->quickOpenRows().front(), (quickRow{"src/config.cpp", true}));
}

TEST_F(QuickOpenModalTest, CtrlEnterOpensOutsideAsTheFooterSays) {
  app->selectWorkbenchTab(WorkbenchTab::Changes);  // Changes
  app->openQuickOpen();
  frame();
  auto* field = part<QLineEdit>("quickOpenQuery");
  ASSERT_TRUE(field);
  QStringList footer;
  for (auto* label : view->dialogs().panel(kQuickOpenDialog)->findChildren<QLabel*>()) {
    if (label->isVisible()) footer << label->text();
  }
  EXPECT_TRUE(footer.contains(QStringLiteral("Ctrl+Enter")));
  EXPECT_TRUE(footer.contains(QString::fromStdString(L::QuickOpenOpenEditor())));

  QTest::keyClicks(field, "main");
  frame();
  QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
  frame();
  EXPECT_FALSE(app->quickOpen);
  EXPECT_EQ(host.openedPaths, std::vector<std::string>{"/r/src/main.cpp"});
  EXPECT_EQ(app->workbenchTab(), WorkbenchTab::Changes);  // the Files tab was not asked for
}

}  // namespace
}  // namespace larkspire::views
