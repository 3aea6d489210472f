// Keyboard focus follows the work, in a real window over real repositories,
// offscreen: after each road a user takes with the mouse or the keyboard
// (a repository chosen in the rail or its recent tabs, a workbench tab, a
// worktree opened from Stashes, Pull on a rejected push's banner, a
// dialog cancelled after a toolbar button, the palette, a branch or a stash
// made from their forms, a dialog closed with Escape or its close button)
// focus is in the shown tab's main list, never left on the rail, a tab's ×
// or the button that was clicked; the rebase plan's buttons keep it on the
// entry's row.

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
#include "views/kit/focus_ring.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/operations/operations_part.h"
#include "views/operations/widgets/operation_banner.h"
#include "views/palette/palette_part.h"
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

// The fixture builds its repositories on disk first, then opens one window over them, and its
// helpers act on that window through Qt's mouse and key events. The helpers that send input pump
// the event loop before they return, so the next focus check sees the settled window. A fatal
// failure inside a helper returns from that helper alone, so a caller that must not go on has to
// check for it.
class WorkFocusTest : public CatalogWindowTest {
 protected:
  // The order of the steps matters: the stash is made before a.txt is edited, and the repositories
  // are complete before the window first reads them.
  void SetUp() override {
    // one: a change, a stash, a linked worktree and an upstream to pull from.
    one.CommitFile("a.txt", "a\n", "first");
    one.Write("s.txt", "stashed\n");
    // s.txt is untracked, and git stash leaves untracked files behind without -u. Run after the
    // edit of a.txt below, this would stash that edit too, and one's change list would start
    // empty.
    one.Git({"stash", "push", "-u", "-m", "kept"});
    one.Git({"remote", "add", "origin", remote.Root()});
    one.Git({"push", "-q", "-u", "origin", "HEAD"});
    // The path is compared as text with the app's root and with the worktree row's accessible
    // name, so symlinks in the temporary directory are resolved first. Just the parent can be
    // resolved here, since git creates hotfix itself in the next step.
    linked = base::EvalSymlinks(scratch.Path()).value() + "/hotfix";
    // The worktree gets a new branch because git refuses to check out one branch in two worktrees.
    one.Git({"worktree", "add", "-q", "-b", "hotfix", linked});
    // An unstaged edit of a tracked file, the one change in this repository. The tests read it
    // back as "a.txt\n" when staged, as "a\n" when discarded or stashed, and as "a\nb\n" when
    // restored.
    one.Write("a.txt", "a\nb\n");
    two.CommitFile("b.txt", "b\n", "first");
    two.Write("b.txt", "b\nc\n");
    // three: clean (its Changes tab shows no list), three commits to rebase
    // after its first.
    threeBase = three.CommitFile("c.txt", "c\n", "first");
    // Each commit adds a file of its own, so the rebase plan can be reordered and folded without
    // conflicts.
    for (const char* name : {"second", "third", "fourth"}) {
      three.CommitFile(std::string(name) + ".txt", name, name);
    }

    // Without this wrapper a fatal failure while showing the window would end just that helper,
    // and SetUp would go on to use a window that is not ready.
    ASSERT_NO_FATAL_FAILURE(
        showWithCatalog({{one.Root(), "one"}, {two.Root(), "two"}, {three.Root(), "three"}}));
    app->showWorkbenchTab(WorkbenchTab::Changes);
    pump();
  }

  QueueCard* queue() { return workbench()->queueCard(); }
  // The main list of each workbench tab, by its own name.
  QWidget* listOf(const char* name) { return shown<QWidget>(name); }

  // The loop ends at the first match, so neither the row list nor path is read after the click.
  // That matters because path may refer into app->openRepoTabs, which the click can change.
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
  // The key goes to whichever widget has focus, so one must have it, and a wrong focus shows up as
  // a wrong effect. Ctrl is the default: keys(Qt::Key_3) is Ctrl+3, while a plain key needs
  // Qt::NoModifier.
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
    // Tab buttons count from 0 and the shortcuts from 1, so Ctrl+2 belongs to index 1.
    ASSERT_EQ(QApplication::focusWidget(), tabButtons()[1]);
  }
  // The parent's "kind" property keeps the buttons of the tab strip and drops QueueTabButtons used
  // elsewhere in the card. Callers index the result: 0 is Files, 1 Changes, 2 History.
  QList<QueueTabButton*> tabButtons() {
    QList<QueueTabButton*> tabs;
    for (QueueTabButton* b : queue()->findChildren<QueueTabButton*>()) {
      if (b->parentWidget()->property("kind") == "queueTabs") tabs.push_back(b);
    }
    return tabs;
  }
  // The palette opened with Ctrl+K, its command run with Enter.
  void runCommand(const std::string& label) {
    // Enter runs whatever the typed label brings up as the chosen entry, so the label has to be
    // specific enough to put its own command there. On return, focus is wherever that command put
    // it, such as the name field of the branch form.
    keys(Qt::Key_K);
    ASSERT_EQ(QApplication::focusWidget(),
              inDialog<QWidget>(kCommandPaletteDialog, "paletteQuery"));
    QTest::keyClicks(QApplication::focusWidget(), qs(label));
    pump();
    keys(Qt::Key_Return, Qt::NoModifier);
  }
  // A branch of the name created from the palette's command, by the keyboard.
  void createBranch(const char* name) {
    // If the palette did not open its command, the name below would be typed into some other
    // widget, so the helper stops here.
    ASSERT_NO_FATAL_FAILURE(runCommand(L::WorkbenchCreateBranch()));
    ASSERT_EQ(QApplication::focusWidget()->objectName(), "branchCreateName");
    QTest::keyClicks(QApplication::focusWidget(), name);
    pump();
    keys(Qt::Key_Return, Qt::NoModifier);
    // Checks both that the new branch was checked out and that the app has already read the new
    // status.
    ASSERT_EQ(app->gitStatus->Branch, name);
  }
  // Space on the change list stages the chosen change, Space again unstages it.
  void spaceStagesAndUndo() {
    keys(Qt::Key_Space, Qt::NoModifier);
    EXPECT_EQ(one.Git({"diff", "--cached", "--name-only"}), "a.txt\n");
    keys(Qt::Key_Space, Qt::NoModifier);
    EXPECT_EQ(one.Git({"diff", "--cached", "--name-only"}), "");
  }
  // The button pressed by the keyboard, as Tab and Space press it.
  void press(QAbstractButton* b) {
    // A null button means that a lookup by label or name found nothing, and a disabled one would
    // ignore Space. Both end here instead of in a confusing focus failure later.
    ASSERT_TRUE(b && b->isEnabled());
    b->setFocus(Qt::TabFocusReason);
    keys(Qt::Key_Space, Qt::NoModifier);
  }
  OperationBanners* banners() { return view->findChild<OperationBanners*>("operationBanners"); }
  // The row is looked up by its present position at each call, so after a move the same index
  // gives another entry. The index must be below the plan's size.
  PlanRow* planRow(int i) { return banners()->planList()->rows()[i]; }
  // Returns the first button whose text equals the catalogue's label, or null if there is none.
  // press() turns that null into a test failure.
  static kit::KitButton* labelled(const std::vector<kit::KitButton*>& buttons,
                                  const std::string& label) {
    for (kit::KitButton* b : buttons) {
      if (b->label() == qs(label)) return b;
    }
    return nullptr;
  }
  kit::KitButton* bannerButton(const std::string& label) {
    return labelled(banners()->shownButtons(), label);
  }
  // A row's buttons change with its command: a dropped entry offers Keep where it offered Drop.
  // Look the button up again after each edit instead of keeping the pointer.
  kit::KitButton* planCommand(int row, const std::string& label) {
    return labelled(planRow(row)->commandButtons(), label);
  }
  // History shows three, where an interactive rebase after its first commit
  // is asked for and confirmed with Enter.
  void startRebase() {
    app->requestInteractiveRebase({threeBase});
    pump();
    ASSERT_EQ(QApplication::focusWidget(), inDialog<QWidget>(kConfirmDialog, "confirmAction"));
    keys(Qt::Key_Return, Qt::NoModifier);
    ASSERT_TRUE(app->errorMsg().empty()) << app->errorMsg();
    ASSERT_FALSE(app->rebasePlan().empty());
  }

  // Puts focus in the place a road must move it away from, so that road cannot pass merely because
  // focus was already in the list.
  void focusRail() {
    railList()->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), railList());
  }

  // Another name for the base fixture's repository, which is constructed before this member and so
  // can be bound here.
  testing::TempRepo& one = repo;
  testing::TempRepo two;
  testing::TempRepo three;
  testing::TempRepo remote{true};
  // Holds the linked worktree outside one's root, where git would otherwise report it as an
  // untracked change.
  testing::TempDir scratch;
  std::string linked;
  std::string threeBase;
};

// The roads run in table order in one window, and each starts from the repository, tab and files
// the road before it left. Adding, moving or removing one can therefore break those after it, for
// example by leaving a.txt staged.
TEST_F(WorkFocusTest, EveryRoadLeavesFocusWhereTheWorkIs) {
  struct Road {
    const char* name;
    // Returns void because gtest's ASSERT macros need that in the function they are used in.
    std::function<void()> take;
    // A function, not a pointer, since the widget may not exist until its road has been taken, or
    // may be replaced on the way.
    std::function<QWidget*()> focused;  // the widget that has focus after it
  };
  const auto list = [this](const char* name) {
    // The name is captured by value: it points to a string literal, which outlives the parameter
    // that a reference would bind to.
    return std::function<QWidget*()>([this, name] { return listOf(name); });
  };
  const Road roads[] = {
      {"a repository chosen in the rail's catalogue after a clean one",
       [this] {
         showCleanChanges();
         clickRailRow(one.Root());
       },
       list("changeList")},
      {"a recent tab chosen after a clean repository: Down and Space stage, the tab stays open",
       [this] {
         ASSERT_NO_FATAL_FAILURE(showCleanChanges());
         clickRecentTab(one.Root());
         ASSERT_EQ(app->gitRepo->Root, one.Root());
         // Space on a tab's × would close that tab, so an unchanged count shows that the keys went
         // to the list.
         const size_t open = app->openRepoTabs.size();
         keys(Qt::Key_Down, Qt::NoModifier);
         keys(Qt::Key_Space, Qt::NoModifier);
         EXPECT_EQ(app->openRepoTabs.size(), open);
         EXPECT_EQ(one.Git({"diff", "--cached", "--name-only"}), "a.txt\n");
         // The reset happens behind the app's back, so it needs a refresh to see a.txt as
         // unstaged, which later roads rely on.
         one.Git({"reset", "-q"});
         app->refresh();
         pump();
       },
       list("changeList")},
      {"a repository chosen in the rail's catalogue", [this] { clickRailRow(two.Root()); },
       list("changeList")},
      {"a repository chosen in the rail's recent tabs",
       [this] { clickRecentTab(app->openRepoTabs.front()); }, list("changeList")},
      {"the shown repository chosen again in the rail", [this] { clickRailRow(one.Root()); },
       list("changeList")},
      {"Ctrl+3 from the rail",
       [this] {
         focusRail();
         keys(Qt::Key_3);
       },
       list("historyList")},
      {"Ctrl+5", [this] { keys(Qt::Key_5); }, list("stashList")},
      {"Ctrl+2", [this] { keys(Qt::Key_2); }, list("changeList")},
      {"a click on the History tab, then on the Changes tab, from the rail",
       [this] {
         focusRail();
         const QList<QueueTabButton*> tabs = tabButtons();
         // Guards the fixed indices below.
         ASSERT_EQ(tabs.size(), 5);
         QTest::mouseClick(tabs[2], Qt::LeftButton);
         pump();
         ASSERT_EQ(QApplication::focusWidget(), listOf("historyList"));
         focusRail();
         QTest::mouseClick(tabs[1], Qt::LeftButton);
         pump();
       },
       list("changeList")},
      {"Pull on a rejected push's banner",
       [this] {
         // The rejection is set by hand, but the Pull it offers really runs against the upstream
         // made in SetUp. That upstream already has one's commit, so the pull brings nothing new
         // and a.txt's edit stays.
         app->ShowError(BannerState{
             .Msg = "Updates were rejected", .Code = "git_rejected", .PushRejected = true});
         pump();
         QAbstractButton* pull = nullptr;
         for (auto* b : view->findChildren<QAbstractButton*>("errorAction")) {
           // Other error buttons can share the object name, so the visible one with Pull's text is
           // picked.
           if (b->isVisible() && b->text() == qs(L::WorkbenchPull())) pull = b;
         }
         ASSERT_TRUE(pull);
         QTest::mouseClick(pull, Qt::LeftButton);
         pump();
         ASSERT_TRUE(app->errorMsg().empty()) << app->errorMsg();
       },
       list("changeList")},
      {"Ctrl+4", [this] { keys(Qt::Key_4); }, list("branchList")},
      {"Ctrl+1: the Files tab, listed by no file service here, holds focus on its button",
       [this] { keys(Qt::Key_1); }, [this] { return tabButtons()[0]; }},
      {"Ctrl+K from the change list: focus in the palette's query",
       [this] {
         // The road before ended on the Files tab, so the change list has to be shown again before
         // the palette opens over it.
         keys(Qt::Key_2);
         keys(Qt::Key_K);
       },
       [this] { return inDialog<QWidget>(kCommandPaletteDialog, "paletteQuery"); }},
      {"the palette closed with Escape: Space stages",
       [this] {
         keys(Qt::Key_Escape, Qt::NoModifier);
         ASSERT_FALSE(app->paletteOpen);
         spaceStagesAndUndo();
       },
       list("changeList")},
      {"the Discard confirmation closed with Escape: Space stages instead of asking again",
       [this] {
         keys(Qt::Key_Delete, Qt::NoModifier);
         ASSERT_TRUE(app->confirming<workbench::ConfirmDiscard>());
         keys(Qt::Key_Escape, Qt::NoModifier);

         ASSERT_FALSE(app->confirmOpen());
         spaceStagesAndUndo();
         // If Escape had left focus on a discard button, Space would have opened the dialog again.
         EXPECT_FALSE(app->confirmOpen());
       },
       list("changeList")},
      {"a branch created from the palette on the Changes tab: Space stages",
       [this] {
         ASSERT_TRUE(workbench()->commitBar()->isVisible());
         createBranch("from-changes");
         spaceStagesAndUndo();
       },
       list("changeList")},
      {"a branch created from the palette on History",
       [this] {
         keys(Qt::Key_3);
         createBranch("from-history");
       },
       list("historyList")},
      {"the branch form closed with its close button",
       [this] {
         runCommand(L::WorkbenchCreateBranch());
         ASSERT_EQ(QApplication::focusWidget()->objectName(), "branchCreateName");
         auto* close = shown<QAbstractButton>("dialogClose");
         ASSERT_TRUE(close);
         QTest::mouseClick(close, Qt::LeftButton);
         pump();
         ASSERT_TRUE(view->dialogs().shown().empty());
       },
       list("historyList")},
      {"the branch form closed with Escape",
       [this] {
         runCommand(L::WorkbenchCreateBranch());
         ASSERT_EQ(QApplication::focusWidget()->objectName(), "branchCreateName");
         keys(Qt::Key_Escape, Qt::NoModifier);
         ASSERT_TRUE(view->dialogs().shown().empty());
       },
       list("historyList")},
      {"Down from the last stash to the linked worktree, then Space: the worktree shows on "
       "its Stashes tab",
       [this] {
         keys(Qt::Key_5);
         ASSERT_EQ(QApplication::focusWidget(), listOf("stashList"));
         // This repository has a single stash, so its first row is also its last and one Down
         // leaves the list.
         keys(Qt::Key_Down, Qt::NoModifier);
         QWidget* row = QApplication::focusWidget();
         ASSERT_TRUE(row && row->objectName() == "worktreeRow")
             << (row ? row->objectName().toStdString() : "no focus");
         EXPECT_EQ(row->accessibleName().toStdString(), linked);
         keys(Qt::Key_Space, Qt::NoModifier);
         ASSERT_TRUE(app->repoReady());
         ASSERT_EQ(app->gitRepo->Root, linked);
         // Linked worktrees share their repository's stashes, so the stash list has a row to focus
         // here too.
         ASSERT_EQ(app->workbenchTab(), WorkbenchTab::Stashes);
       },
       list("stashList")},
      {"a stash made from the form by the keyboard: the stash list shows it",
       [this] {
         clickRailRow(one.Root());
         keys(Qt::Key_5);
         auto* message = shown<QWidget>("stashMessage");
         ASSERT_TRUE(message);
         message->setFocus(Qt::TabFocusReason);
         QTest::keyClicks(message, "form");
         press(shown<QAbstractButton>("stashCreate"));
         // The stash took a.txt's edit, which puts the file back to its committed text.
         EXPECT_EQ(one.Read("a.txt"), "a\n");
         EXPECT_NE(one.Git({"stash", "list"}).find("form"), std::string::npos);
       },
       list("stashList")},
      {"an interactive rebase started from History and confirmed with Enter",
       [this] {
         clickRailRow(three.Root());
         keys(Qt::Key_3);
         startRebase();
         ASSERT_EQ(app->rebasePlan().size(), 3u);
       },
       list("historyList")},
      {"the first entry moved down by the keyboard: focus follows it",
       [this] {
         // The plan reads oldest first: second, third, fourth. Moving row 0 down gives third,
         // second, fourth. Row 1 still has a row below it, so its Down button stays enabled and
         // can keep focus.
         const std::string first = app->rebasePlan()[0];
         press(planRow(0)->downButton());
         ASSERT_EQ(app->rebasePlan()[1], first);
       },
       [this] { return planRow(1)->downButton(); }},
      {"Fixup by the keyboard: the row holds focus while the edit runs, then its buttons",
       [this] {
         // Row 1 now holds second, which will be folded into third. Row 0 would not do, since git
         // rejects a fixup with no commit before it in the plan.
         kit::KitButton* fixup = planCommand(1, L::WorkbenchRebaseTodoFixup());
         ASSERT_TRUE(fixup);
         fixup->setFocus(Qt::TabFocusReason);
         // Sent directly, not through keys(), because its pump would finish the edit before the
         // locked state could be looked at.
         QTest::keyClick(fixup, Qt::Key_Space);
         view->sync();  // a frame while the edit is on its way
         ASSERT_TRUE(app->rebasePlanLocked());
         EXPECT_EQ(QApplication::focusWidget(), planRow(1));
         pump();
         ASSERT_EQ(planCommandWord(app->rebasePlan()[1]), "fixup");
         EXPECT_EQ(kit::focusRingTarget(), planCommand(1, L::WorkbenchRebaseTodoEdit()));
       },
       [this] { return planCommand(1, L::WorkbenchRebaseTodoEdit()); }},
      {"Drop by the keyboard, then Space on the Keep that takes its place",
       [this] {
         press(planCommand(2, L::WorkbenchRebaseTodoDrop()));
         ASSERT_EQ(planCommandWord(app->rebasePlan()[2]), "drop");
         ASSERT_EQ(QApplication::focusWidget(), planCommand(2, L::WorkbenchRebaseTodoKeep()));
         // Keep turns the entry back into a pick, so fourth survives for the log checked after
         // Continue.
         keys(Qt::Key_Space, Qt::NoModifier);
         ASSERT_EQ(planCommandWord(app->rebasePlan()[2]), "pick");
       },
       [this] { return planCommand(2, L::WorkbenchRebaseTodoDrop()); }},
      {"the reword form opened from a plan row by the keyboard, closed with Escape",
       [this] {
         kit::KitButton* reword = planCommand(2, L::WorkbenchRebaseTodoReword());
         press(reword);
         ASSERT_EQ(QApplication::focusWidget(), inDialog<QWidget>(kRewordDialog, "rewordText"));
         keys(Qt::Key_Escape, Qt::NoModifier);
         ASSERT_TRUE(view->dialogs().shown().empty());
       },
       [this] { return planCommand(2, L::WorkbenchRebaseTodoReword()); }},
      {"Continue on the banner by the keyboard: the rebase ends, Up walks the history",
       [this] {
         press(bannerButton(L::WorkbenchContinue()));
         ASSERT_TRUE(app->errorMsg().empty()) << app->errorMsg();
         ASSERT_EQ(app->gitStatus->Operation.Kind, "");
         // The plan was pick third, fixup second, pick fourth. A fixup drops its own message, so
         // second is gone from the log, which lists the newest commit first.
         EXPECT_EQ(three.Git({"log", "--format=%s", "-2"}), "fourth\nthird\n");
         auto* history = qobject_cast<QListView*>(listOf("historyList"));
         const int row = history->currentIndex().row();
         // On row 0 Up would have nowhere to go, and the check below would prove nothing.
         ASSERT_GT(row, 0);
         keys(Qt::Key_Up, Qt::NoModifier);
         EXPECT_EQ(history->currentIndex().row(), row - 1);
       },
       list("historyList")},
      {"Abort on the banner by the keyboard, confirmed with Enter",
       [this] {
         // A second rebase can start from the same base, because the first one rewrote just the
         // commits after it.
         startRebase();
         press(bannerButton(L::WorkbenchAbort()));
         ASSERT_TRUE(app->confirmOpen());
         keys(Qt::Key_Return, Qt::NoModifier);
         ASSERT_EQ(app->gitStatus->Operation.Kind, "");
       },
       list("historyList")},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    road.take();
    // An ASSERT inside a road returns from its lambda alone. The loop has to stop here, because
    // the next road builds on the state this one should have left.
    if (HasFatalFailure()) return;
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus) << "no focus";
    EXPECT_EQ(focus, road.focused())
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
  // Pictures of the same row with and without focus are compared, so the test needs a visible
  // difference but does not fix what the ring looks like.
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
  // Focus starts in the filter, the first stop, so each Tab below moves one step along the
  // expected order.
  queue()->stashSearch()->edit()->setFocus(Qt::MouseFocusReason);
  auto* form = shown<QWidget>("stashCreateForm");
  ASSERT_TRUE(form);
  const QList<QCheckBox*> checks = form->findChildren<QCheckBox*>();
  // Checked before checks[0] and checks[1] are used. Their order in the form is also the order Tab
  // is expected to follow.
  ASSERT_EQ(checks.size(), 2);
  // Tab skips disabled widgets, so the walk also requires the create button to be enabled while
  // the message is still empty.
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
  // The exact next widget is left open: it has to be inside the workbench and outside the rail and
  // the recent tabs.
  EXPECT_FALSE(view->findChild<QWidget*>("projectRail")->isAncestorOf(after));
  EXPECT_FALSE(view->findChild<QWidget*>("repoTabs")->isAncestorOf(after));
  EXPECT_TRUE(workbench()->isAncestorOf(after)) << after->metaObject()->className();
}

// A toolbar button clicked with the mouse leaves focus in the list: after
// Cancel on the Discard dialog, Space stages instead of asking again.
TEST_F(WorkFocusTest, AToolButtonClickedLeavesFocusInTheList) {
  ChangeList* list = queue()->changeList();
  list->setFocus();
  // Down makes a.txt the selected path, which gives the diff's Discard button something to act on.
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
  // Focus has to come back to the list itself, not to the Discard button that opened the dialog,
  // where Space would press it again.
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
  // Accepted through the app and not by a key, since this test is about where focus goes after the
  // restore. The discard empties the list, because a.txt was the one change.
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
  // No Down is sent first, so the restored file must already be the current row for Space to stage
  // it.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  pump();
  EXPECT_EQ(one.Git({"diff", "--cached", "--name-only"}), "a.txt\n");
}

}  // namespace
}  // namespace larkspire::views
