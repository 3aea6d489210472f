// Keyboard focus follows the work, in a real window over real repositories,
// offscreen: after each road a user takes with the mouse or the keyboard
// (a repository chosen in the rail or its recent tabs, a workbench tab, a
// worktree opened from Stashes, Pull on a rejected push's banner, a
// dialog cancelled after a toolbar button) focus is in the shown tab's main
// list, never left on the rail, a tab's × or the button that was clicked.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QListView>
#include <functional>
#include <string>

#include "base/path.h"
#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/kit/qt_text.h"
#include "views/repos/widgets/repo_tabs.h"
#include "views/window/catalog_window_fixture.h"
#include "views/workbench/confirms.h"
#include "views/workbench/widgets/change_list.h"
#include "views/workbench/widgets/commit_bar.h"
#include "views/workbench/widgets/queue_card.h"
#include "views/workbench/widgets/queue_parts.h"
#include "views/workbench/widgets/workbench_main.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class WorkFocusTest : public CatalogWindowTest {
 protected:
  void SetUp() override {
    // one: a change, a stash, a linked worktree and an upstream to pull from.
    one.CommitFile("a.txt", "a\n", "first");
    one.Write("s.txt", "stashed\n");
    one.Git({"stash", "push", "-u", "-m", "kept"});
    one.Git({"remote", "add", "origin", remote.Root()});
    one.Git({"push", "-q", "-u", "origin", "HEAD"});
    linked = base::EvalSymlinks(scratch.Path()).value() + "/hotfix";
    one.Git({"worktree", "add", "-q", "-b", "hotfix", linked});
    one.Write("a.txt", "a\nb\n");
    two.CommitFile("b.txt", "b\n", "first");
    two.Write("b.txt", "b\nc\n");
    three.CommitFile("c.txt", "c\n", "first");  // clean: its Changes tab shows no list

    ASSERT_NO_FATAL_FAILURE(
        showWithCatalog({{one.Root(), "one"}, {two.Root(), "two"}, {three.Root(), "three"}}));
    app->showWorkbenchTab(WorkbenchTab::Changes);
    pump();
  }

  QueueCard* queue() { return workbench()->queueCard(); }
  // The main list of each workbench tab, by its own name.
  QWidget* listOf(const char* name) { return shown<QWidget>(name); }

  void clickRecentTab(const std::string& path) {
    for (RepoTabRow* row : view->findChildren<RepoTabRow*>()) {
      if (row->isVisible() && row->path() == path) {
        QTest::mouseClick(row->mainButton(), Qt::LeftButton);
        pump();
        return;
      }
    }
    FAIL() << "no recent tab for " << path;
  }
  void keys(Qt::Key key, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, mods);
    pump();
  }
  // three shown on its Changes tab, which has no list: the tab's button
  // holds focus for it.
  void showCleanChanges() {
    clickRailRow(three.Root());
    keys(Qt::Key_2);
    ASSERT_EQ(app->gitRepo->Root, three.Root());
    ASSERT_EQ(QApplication::focusWidget(), tabButtons()[1]);
  }
  QList<QueueTabButton*> tabButtons() {
    QList<QueueTabButton*> tabs;
    for (QueueTabButton* b : queue()->findChildren<QueueTabButton*>()) {
      if (b->parentWidget()->property("kind") == "queueTabs") tabs.push_back(b);
    }
    return tabs;
  }
  void focusRail() {
    railList()->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), railList());
  }

  testing::TempRepo& one = repo;
  testing::TempRepo two;
  testing::TempRepo three;
  testing::TempRepo remote{true};
  testing::TempDir scratch;
  std::string linked;
};

TEST_F(WorkFocusTest, EveryRoadLeavesFocusInTheShownTabsMainList) {
  struct Road {
    const char* name;
    std::function<void()> take;
    const char* focused;  // the object name of the list that has focus after it
  };
  const Road roads[] = {
      {"a repository chosen in the rail's catalogue after a clean one",
       [this] {
         showCleanChanges();
         clickRailRow(one.Root());
       },
       "changeList"},
      {"a recent tab chosen after a clean repository: Down and Space stage, the tab stays open",
       [this] {
         ASSERT_NO_FATAL_FAILURE(showCleanChanges());
         clickRecentTab(one.Root());
         ASSERT_EQ(app->gitRepo->Root, one.Root());
         const size_t open = app->openRepoTabs.size();
         keys(Qt::Key_Down, Qt::NoModifier);
         keys(Qt::Key_Space, Qt::NoModifier);
         EXPECT_EQ(app->openRepoTabs.size(), open);
         EXPECT_EQ(one.Git({"diff", "--cached", "--name-only"}), "a.txt\n");
         one.Git({"reset", "-q"});
         app->refresh();
         pump();
       },
       "changeList"},
      {"a repository chosen in the rail's catalogue", [this] { clickRailRow(two.Root()); },
       "changeList"},
      {"a repository chosen in the rail's recent tabs",
       [this] { clickRecentTab(app->openRepoTabs.front()); }, "changeList"},
      {"the shown repository chosen again in the rail", [this] { clickRailRow(one.Root()); },
       "changeList"},
      {"Ctrl+3 from the rail",
       [this] {
         focusRail();
         keys(Qt::Key_3);
       },
       "historyList"},
      {"Ctrl+5", [this] { keys(Qt::Key_5); }, "stashList"},
      {"Ctrl+2", [this] { keys(Qt::Key_2); }, "changeList"},
      {"a click on the History tab, then on the Changes tab, from the rail",
       [this] {
         focusRail();
         const QList<QueueTabButton*> tabs = tabButtons();
         ASSERT_EQ(tabs.size(), 5);
         QTest::mouseClick(tabs[2], Qt::LeftButton);
         pump();
         ASSERT_EQ(QApplication::focusWidget(), listOf("historyList"));
         focusRail();
         QTest::mouseClick(tabs[1], Qt::LeftButton);
         pump();
       },
       "changeList"},
      {"Pull on a rejected push's banner",
       [this] {
         app->ShowError(BannerState{
             .Msg = "Updates were rejected", .Code = "git_rejected", .PushRejected = true});
         pump();
         QAbstractButton* pull = nullptr;
         for (auto* b : view->findChildren<QAbstractButton*>("errorAction")) {
           if (b->isVisible() && b->text() == qs(L::WorkbenchPull())) pull = b;
         }
         ASSERT_TRUE(pull);
         QTest::mouseClick(pull, Qt::LeftButton);
         pump();
         ASSERT_TRUE(app->errorMsg().empty()) << app->errorMsg();
       },
       "changeList"},
      {"Down from the last stash to the linked worktree, then Space: the worktree shows on "
       "its Stashes tab",
       [this] {
         keys(Qt::Key_5);
         ASSERT_EQ(QApplication::focusWidget(), listOf("stashList"));
         keys(Qt::Key_Down, Qt::NoModifier);
         QWidget* row = QApplication::focusWidget();
         ASSERT_TRUE(row && row->objectName() == "worktreeRow")
             << (row ? row->objectName().toStdString() : "no focus");
         EXPECT_EQ(row->accessibleName().toStdString(), linked);
         keys(Qt::Key_Space, Qt::NoModifier);
         ASSERT_TRUE(app->repoReady());
         ASSERT_EQ(app->gitRepo->Root, linked);
         ASSERT_EQ(app->workbenchTab(), WorkbenchTab::Stashes);
       },
       "stashList"},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    road.take();
    if (HasFatalFailure()) return;
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus) << "no focus";
    EXPECT_EQ(focus, listOf(road.focused))
        << focus->metaObject()->className() << " " << focus->objectName().toStdString();
  }
}

// Tab reaches the linked worktree's row after the stashes, and it shows that
// it has focus.
TEST_F(WorkFocusTest, TabGoesFromTheStashesToTheWorktreeThatOpens) {
  keys(Qt::Key_5);
  ASSERT_EQ(QApplication::focusWidget(), listOf("stashList"));
  keys(Qt::Key_Tab, Qt::NoModifier);
  QWidget* row = QApplication::focusWidget();
  ASSERT_TRUE(row && row->objectName() == "worktreeRow")
      << (row ? row->objectName().toStdString() : "no focus");
  EXPECT_EQ(row->accessibleName().toStdString(), linked);
  const QImage focused = row->grab().toImage();
  listOf("stashList")->setFocus();
  pump();
  EXPECT_NE(row->grab().toImage(), focused) << "no focus ring";
  keys(Qt::Key_Up, Qt::NoModifier);
  row->setFocus();
  keys(Qt::Key_Up, Qt::NoModifier);
  EXPECT_EQ(QApplication::focusWidget(), listOf("stashList")) << "Up goes back to the stashes";
}

// Tab walks the Stashes tab as it reads, from its filter through the form to
// the stashes and the worktree, and only then leaves it, never for the rail.
TEST_F(WorkFocusTest, TabWalksTheStashesTabInReadingOrder) {
  keys(Qt::Key_5);
  ASSERT_EQ(QApplication::focusWidget(), listOf("stashList"));
  queue()->stashSearch()->edit()->setFocus(Qt::MouseFocusReason);
  auto* form = shown<QWidget>("stashCreateForm");
  ASSERT_TRUE(form);
  const QList<QCheckBox*> checks = form->findChildren<QCheckBox*>();
  ASSERT_EQ(checks.size(), 2);
  QWidget* const expected[] = {shown<QWidget>("stashMessage"), checks[0], checks[1],
                               shown<QWidget>("stashCreate"), listOf("stashList")};
  for (QWidget* next : expected) {
    keys(Qt::Key_Tab, Qt::NoModifier);
    ASSERT_TRUE(next);
    ASSERT_EQ(QApplication::focusWidget(), next)
        << QApplication::focusWidget()->metaObject()->className() << " "
        << QApplication::focusWidget()->objectName().toStdString();
  }
  keys(Qt::Key_Tab, Qt::NoModifier);
  ASSERT_EQ(QApplication::focusWidget()->objectName(), "worktreeRow");
  keys(Qt::Key_Tab, Qt::NoModifier);
  QWidget* after = QApplication::focusWidget();
  EXPECT_FALSE(view->findChild<QWidget*>("projectRail")->isAncestorOf(after));
  EXPECT_FALSE(view->findChild<QWidget*>("repoTabs")->isAncestorOf(after));
  EXPECT_TRUE(workbench()->isAncestorOf(after)) << after->metaObject()->className();
}

// A toolbar button clicked with the mouse leaves focus in the list: after
// Cancel on the Discard dialog, Space stages instead of asking again.
TEST_F(WorkFocusTest, AToolButtonClickedLeavesFocusInTheList) {
  ChangeList* list = queue()->changeList();
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  pump();
  ASSERT_FALSE(app->gitSelectedPath().empty());
  auto* discard = shown<QAbstractButton>("diffDiscardButton");
  ASSERT_TRUE(discard);
  QTest::mouseClick(discard, Qt::LeftButton);
  pump();
  ASSERT_TRUE(app->confirmOpen());
  auto* cancel = inDialog<QAbstractButton>(kConfirmDialog, "confirmCancel");
  ASSERT_TRUE(cancel);
  QTest::mouseClick(cancel, Qt::LeftButton);
  pump();
  ASSERT_FALSE(app->confirmOpen());
  ASSERT_EQ(QApplication::focusWidget(), list);
  QTest::keyClick(list, Qt::Key_Space);
  pump();
  EXPECT_FALSE(app->confirmOpen()) << "Space asked to discard again";
  EXPECT_EQ(one.Git({"diff", "--cached", "--name-only"}), "a.txt\n");
}

// The last change discarded from the keyboard, then brought back with the
// commit bar's "Restore files": focus is in the change list again, on the
// restored file, so Space stages it.
TEST_F(WorkFocusTest, ARestoredDiscardLeavesFocusInTheChangeList) {
  ChangeList* list = queue()->changeList();
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  pump();
  ASSERT_EQ(app->gitSelectedPath(), "a.txt");
  QTest::keyClick(list, Qt::Key_Delete);
  pump();
  ASSERT_TRUE(app->confirming<workbench::ConfirmDiscard>());
  app->confirmAccept();
  pump();
  ASSERT_EQ(one.Read("a.txt"), "a\n");
  CommitBar* bar = workbench()->commitBar();
  ASSERT_TRUE(bar && bar->restoreButton()->isVisible());
  QTest::mouseClick(bar->restoreButton(), Qt::LeftButton);
  pump();
  ASSERT_EQ(one.Read("a.txt"), "a\nb\n");
  QWidget* focus = QApplication::focusWidget();
  ASSERT_TRUE(focus) << "no focus";
  EXPECT_EQ(focus, list) << focus->metaObject()->className() << " "
                         << focus->objectName().toStdString();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  pump();
  EXPECT_EQ(one.Git({"diff", "--cached", "--name-only"}), "a.txt\n");
}

}  // namespace
}  // namespace larkspire::views
