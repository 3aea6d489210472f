// The root layout around the projects rail and the window's keyboard
// shortcuts, driven through real key presses on a shown window, offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include "views/kit/dialog_stack.h"
#include "views/request_watch_fixture.h"
#include "views/test_fakes.h"
#include "views/window/window_fixture.h"

namespace larkspire::views {
namespace {

class WindowShellTest : public WindowTest {
 protected:
  void press(Qt::Key key, Qt::KeyboardModifiers mods) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : view.get();
    QTest::keyClick(target, key, mods);
    settle();
  }
};

constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto CtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// Every window shortcut as the keyboard sends it, with what it does to a
// window that shows a repository and has two tabs (see ShortcutWatch).
struct KeyCase {
  Qt::Key key;
  Qt::KeyboardModifiers mods;
  const char* want;
};
const KeyCase kKeys[] = {
    {Qt::Key_K, Ctrl, "/logs tab=9 palette"},
    {Qt::Key_P, Ctrl, "/logs tab=9 QuickOpen"},
    {Qt::Key_O, Ctrl, "/logs tab=9 folder-dialog"},
    {Qt::Key_G, CtrlShift, "/workbench tab=9"},
    {Qt::Key_P, CtrlShift, "/logs tab=9 Push"},
    {Qt::Key_F, CtrlShift, "/workbench tab=0 ReloadFiles"},
    {Qt::Key_Comma, Ctrl, "/logs tab=9 settings"},
    {Qt::Key_1, Ctrl, "/workbench tab=0 ReloadFiles"},
    {Qt::Key_2, Ctrl, "/workbench tab=1"},
    {Qt::Key_3, Ctrl, "/workbench tab=2 ReloadHistory ReloadBranches"},
    {Qt::Key_4, Ctrl, "/workbench tab=3 ReloadBranches"},
    {Qt::Key_5, Ctrl, "/workbench tab=4 ReloadStashes"},
    {Qt::Key_Tab, Ctrl, "/logs tab=9 shows=/srv/t1"},
    {Qt::Key_Backtab, CtrlShift, "/logs tab=9 shows=/srv/t1"},
};

std::string keyName(const KeyCase& c) {
  return QKeySequence(c.key | c.mods).toString().toStdString();
}

TEST_F(WindowShellTest, EveryShortcutReachesItsCommand) {
  ShortcutWatch watch(*app, host);
  for (const auto& c : kKeys) {
    SCOPED_TRACE(keyName(c));
    watch.reset();
    view->sync();
    press(c.key, c.mods);
    EXPECT_EQ(watch.effect(), c.want);
  }
}

TEST_F(WindowShellTest, NoShortcutActsWhileADialogIsOpen) {
  QLineEdit* field = nullptr;
  view->dialogs().registerDialog(kQuickOpenDialog, [&]() {
    auto* body = new QWidget;
    body->setWindowTitle("Quick open");
    field = new QLineEdit(body);
    (new QVBoxLayout(body))->addWidget(field);
    return body;
  });
  ShortcutWatch watch(*app, host);
  watch.reset();
  app->quickOpen = true;
  view->sync();
  ASSERT_TRUE(field);
  const std::string idle = watch.effect();
  for (const auto& c : kKeys) {
    SCOPED_TRACE(keyName(c));
    press(c.key, c.mods);
    EXPECT_EQ(watch.effect(), idle);
    EXPECT_TRUE(app->quickOpen);
  }
  // The dialog's own keys still reach its field.
  field->setFocus();
  QTest::keyClicks(field, "abc");
  EXPECT_EQ(field->text(), "abc");

  press(Qt::Key_Escape, Qt::NoModifier);
  EXPECT_FALSE(app->quickOpen);
  press(Qt::Key_2, Ctrl);
  EXPECT_EQ(watch.effect(), "/workbench tab=1");
}

// A control that edits with Ctrl+K, as a text field does on most desktops.
class KillLine : public QWidget {
 public:
  explicit KillLine(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
  int kills = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ShortcutOverride && isKillLine(static_cast<QKeyEvent*>(e))) {
      e->accept();
      return true;
    }
    return QWidget::event(e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (isKillLine(e)) ++kills;
  }

 private:
  static bool isKillLine(const QKeyEvent* e) {
    return e->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_K);
  }
};

// Qt offers a key to the focused control before the window's shortcuts: the
// control keeps the keys it takes and passes on the others.
TEST_F(WindowShellTest, AFocusedControlTakesTheKeysItUsesFirst) {
  auto* control = new KillLine(view->pages().currentWidget());
  control->show();
  control->setFocus();
  ShortcutWatch watch(*app, host);
  watch.reset();
  press(Qt::Key_K, Ctrl);
  EXPECT_EQ(control->kills, 1);
  EXPECT_FALSE(app->paletteOpen);
  press(Qt::Key_3, Ctrl);
  EXPECT_EQ(watch.effect(), "/workbench tab=2 ReloadHistory ReloadBranches");
  // Turning to History takes focus along to the work there.
  QWidget* main = view->findChild<QWidget*>("workbenchMain");
  ASSERT_TRUE(main);
  EXPECT_TRUE(main->isAncestorOf(QApplication::focusWidget()));
}

// Where a child sits in the window.
QRect placeOf(QWidget& view, const char* name) {
  auto* w = view.findChild<QWidget*>(name);
  if (!w || !w->isVisible()) return {};
  return QRect(w->mapTo(&view, QPoint()), w->size());
}

TEST_F(WindowShellTest, TheTitleRowSpansTheWindowOnlyWhileTheRailIsCollapsed) {
  struct Case {
    const char* name;
    bool projects, collapsed;
    QRect title, rail;
    int toolbarLeft;
  } cases[] = {
      {"no projects", false, false, QRect(0, 0, 1300, 38), QRect(), 0},
      {"collapsed", true, true, QRect(0, 0, 1300, 38), QRect(0, 38, 52, 862), 52},
      {"expanded", true, false, QRect(220, 0, 1080, 38), QRect(0, 0, 220, 900), 220},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host2;
    service::Services services;
    if (c.projects) services.Projects = std::make_shared<FakeProjects>();
    auto app2 = newTestApp(&host2, config::Default(), services);
    app2->setProjRailCollapsed(c.collapsed);
    WindowView view2(*app2);
    view2.resize(1300, 900);
    view2.show();
    view2.sync();
    settle();
    EXPECT_EQ(placeOf(view2, "titleRow"), c.title);
    EXPECT_EQ(placeOf(view2, "projectsRail"), c.rail);
    EXPECT_EQ(placeOf(view2, "toolbar").left(), c.toolbarLeft);
  }
}

TEST_F(WindowShellTest, CollapsingTheRailMovesTheTitleRowUnderTheDialogs) {
  service::Services services;
  services.Projects = std::make_shared<FakeProjects>();
  app = newTestApp(&host, config::Default(), services);
  view = std::make_unique<WindowView>(*app);
  view->resize(1300, 900);
  view->show();
  view->sync();
  settle();
  EXPECT_EQ(placeOf(*view, "titleRow").left(), 220);
  for (bool collapsed : {true, false, true}) {
    app->setProjRailCollapsed(collapsed);
    view->sync();
    settle();
    EXPECT_EQ(placeOf(*view, "titleRow"),
              collapsed ? QRect(0, 0, 1300, 38) : QRect(220, 0, 1080, 38));
    EXPECT_EQ(placeOf(*view, "projectsRail").width(), collapsed ? 52 : 220);
  }
  // A dialog's backdrop still covers the title row after its move.
  view->dialogs().registerDialog(kQuickOpenDialog, []() { return new QWidget; });
  app->quickOpen = true;
  view->sync();
  settle();
  QWidget* top = view->childAt(QPoint(650, 10));
  ASSERT_TRUE(top);
  EXPECT_TRUE(view->dialogs().isAncestorOf(top) || top == &view->dialogs());
}

}  // namespace
}  // namespace larkspire::views
