// The command palette in the shown window, offscreen, driven by the
// keyboard: Ctrl+K opens it with the field focused, a query filters the
// other features' commands, Enter on a disabled command keeps it open, Down
// then Enter runs a later one and closes it; fewer rows shrink the dialog.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>

#include "locales/catalog_gen.h"
#include "views/kit/dialog_stack.h"
#include "views/window/window_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class CommandPaletteTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    view->dialogs().setAnimated(false);
    model::Repo repo;
    repo.ID = repo.Root = "/r";
    app->gitRepo = repo;
    app->gitStatus = model::Worktree{};
    view->sync();
    settle();
  }
  // The fake host's Refresh does not sync the window: the test does.
  void frame() {
    view->sync();
    settle();
  }
  template <class W>
  W* part(const char* name) {
    QWidget* panel = view->dialogs().panel(kCommandPaletteDialog);
    return panel ? panel->findChild<W*>(name) : nullptr;
  }
};

TEST_F(CommandPaletteTest, CtrlKTypeDownEnterRunsTheChosenCommand) {
  QTest::keyClick(view.get(), Qt::Key_K, Qt::ControlModifier);
  frame();
  ASSERT_TRUE(app->paletteOpen);
  auto* field = part<QLineEdit>("paletteQuery");
  auto* list = part<QListView>("paletteList");
  ASSERT_TRUE(field && list);
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(field->accessibleName().toStdString(), L::WorkbenchCommandPalette());

  // Undo is disabled without a head commit: Enter keeps the palette open.
  QTest::keyClicks(field, "undo");
  frame();
  const auto row = [&](int i) {
    return list->model()->index(i, 0).data(Qt::DisplayRole).toString().toStdString();
  };
  EXPECT_EQ(row(app->paletteSelected), L::WorkbenchUndoCommit());
  const WorkbenchTab tab = app->workbenchTab();
  QTest::keyClick(field, Qt::Key_Return);
  frame();
  EXPECT_TRUE(app->paletteOpen);
  EXPECT_EQ(app->workbenchTab(), tab);

  // "view" names the View group: quick open first, then the Files tab,
  // Changes and History.
  field->selectAll();  // typing replaces the query
  QTest::keyClicks(field, "view");
  frame();
  EXPECT_EQ(app->paletteQuery, "view");
  ASSERT_GE(list->model()->rowCount(), 4);
  EXPECT_EQ(row(app->paletteSelected), L::QuickOpenCommand());

  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(field, Qt::Key_Down);
    frame();
  }
  EXPECT_EQ(row(app->paletteSelected), L::WorkbenchHistory());
  QTest::keyClick(field, Qt::Key_Return);
  frame();
  EXPECT_FALSE(app->paletteOpen);
  EXPECT_EQ(app->workbenchTab(), WorkbenchTab::History);
  EXPECT_FALSE(view->dialogs().panel(kCommandPaletteDialog)->isVisible());
}

// A query that leaves fewer rows shrinks the dialog to them: the first row
// sits right under the field, with no gap above it.
TEST_F(CommandPaletteTest, FewerRowsLeaveNoGapAboveTheFirst) {
  app->openPalette();
  frame();
  auto* field = part<QLineEdit>("paletteQuery");
  auto* list = part<QListView>("paletteList");
  ASSERT_TRUE(field && list);
  QWidget* panel = view->dialogs().panel(kCommandPaletteDialog);
  const int full = panel->height();
  QTest::keyClicks(field, "undo");
  frame();
  ASSERT_GE(list->model()->rowCount(), 1);
  EXPECT_LT(panel->height(), full);
  EXPECT_EQ(panel->height(), panel->hasHeightForWidth() ? panel->heightForWidth(panel->width())
                                                        : panel->sizeHint().height());
  const int fieldBottom = field->mapTo(panel, QPoint(0, field->height())).y();
  const int firstTop =
      list->viewport()->mapTo(panel, list->visualRect(list->model()->index(0, 0)).topLeft()).y();
  EXPECT_LE(firstTop - fieldBottom, 24);
}

// Records the regions painted on a widget.
class PaintedRegion : public QObject {
 public:
  explicit PaintedRegion(QWidget* w) { w->installEventFilter(this); }
  QRegion painted;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
    return false;
  }
};

// The shadow the taller panel cast below itself is painted over once the
// panel shrinks: nothing of it stays on the window.
TEST_F(CommandPaletteTest, AShrunkPanelLeavesNoShadowBehind) {
  app->openPalette();
  frame();
  auto* field = part<QLineEdit>("paletteQuery");
  QWidget* panel = view->dialogs().panel(kCommandPaletteDialog);
  ASSERT_TRUE(field && panel);
  QWidget* backdrop = nullptr;
  for (QWidget* w : view->dialogs().findChildren<QWidget*>("dialogBackdrop")) {
    if (w->isVisible()) backdrop = w;
  }
  ASSERT_TRUE(backdrop);
  const QRect before = panel->geometry();
  PaintedRegion paints(backdrop);
  QTest::keyClicks(field, "undo");
  frame();
  ASSERT_LT(panel->height(), before.height());
  const QPoint oldShadow =
      backdrop->mapFrom(panel->parentWidget(), QPoint(before.center().x(), before.bottom() + 20));
  EXPECT_TRUE(paints.painted.contains(oldShadow));
}

}  // namespace
}  // namespace larkspire::views
