// Focus after a popover or a dialog closes, in a real window over a real
// repository, offscreen: it goes back to where the user works, the change
// list, so the next Space stages instead of typing into the rail's search or
// opening the repository selector's menu.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>

#include "views/chrome/widgets/popovers.h"
#include "views/framework/framework_fixture.h"
#include "views/window/repo_window_fixture.h"
#include "views/workbench/widgets/change_list.h"
#include "views/workbench/widgets/queue_card.h"

namespace larkspire::views {
namespace {

class FocusReturnTest : public RepoWindowTest {
 protected:
  void SetUp() override {
    commitAndBranch("topic");
    repo.Write("a.txt", "a\nb\n");
    ASSERT_NO_FATAL_FAILURE(openRepoWindow());
    app->showWorkbenchTab(WorkbenchTab::Changes);
    pump();
  }
  ChangeList* changes() { return workbench()->queueCard()->changeList(); }
  // Space where focus is now stages the selected file only from the list.
  void spaceStages() {
    ASSERT_EQ(QApplication::focusWidget(), changes());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    pump();
    EXPECT_EQ(repo.Git({"diff", "--cached", "--name-only"}), "a.txt\n");
  }
};

TEST_F(FocusReturnTest, ABranchSwitchFromTheToolbarLeavesFocusInTheChangeList) {
  app->toggleBranchPopover();
  pump();
  auto* popover = dynamic_cast<BranchPopover*>(view->findChild<QWidget*>("branchPopover"));
  ASSERT_TRUE(popover && popover->isVisible());
  PopoverRowButton* topic = nullptr;
  for (PopoverRowButton* row : popover->branchRows()) {
    if (row->title() == "topic") topic = row;
  }
  ASSERT_TRUE(topic);
  topic->setFocus();  // the row chosen from the keyboard holds focus
  QTest::mouseClick(topic, Qt::LeftButton);
  pump();
  ASSERT_EQ(repo.Git({"branch", "--show-current"}), "topic\n");
  EXPECT_FALSE(popover->isVisible());
  spaceStages();
}

TEST_F(FocusReturnTest, ADialogOpenedFromTheChromeGivesFocusToTheChangeListWhenItCloses) {
  auto* repoButton = view->findChild<QWidget*>("repoButton");
  ASSERT_TRUE(repoButton);
  repoButton->setFocus();
  app->openRemotes();
  pump();
  ASSERT_TRUE(app->remotesOpen);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  pump();
  ASSERT_FALSE(app->remotesOpen);
  spaceStages();
}

// The first-run welcome dialog over a window without a repository, and the
// two roads from it to a repository: its own "Open a repository", or Escape
// and then the welcome screen's "Open Repository…". A new window shows the
// Files tab: focus lands in it, never on the repository selector, and once
// the user turns to Changes, Space stages.
class WelcomeFocusTest : public RepoWindowTest {};

TEST_F(WelcomeFocusTest, ARepositoryOpenedAfterTheWelcomeDialogTakesFocusInItsPage) {
  repo.CommitFile("a.txt", "a\n", "first");
  for (const bool fromDialog : {true, false}) {
    SCOPED_TRACE(fromDialog ? "the dialog's button" : "Escape, then the welcome screen's button");
    repo.Git({"reset", "-q"});
    repo.Write("a.txt", "a\nb\n");
    ASSERT_NO_FATAL_FAILURE(showWindow());
    FrameworkFixture::settings(*app).Motion = "off";
    app->MaybeShowOnboarding();
    pump();
    auto* dialogOpen = view->findChild<QAbstractButton*>("onboardingOpen");
    ASSERT_TRUE(dialogOpen && dialogOpen->isVisible());
    host.pickFolderAnswer = repo.Root();
    QAbstractButton* open = dialogOpen;
    if (!fromDialog) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      pump();
      ASSERT_FALSE(app->onboardingOpen);
      open = view->findChild<QAbstractButton*>("welcomeOpen");
      ASSERT_TRUE(open && open->isVisible());
    }
    open->setFocus();
    QTest::keyClick(open, Qt::Key_Space);
    pump();
    ASSERT_FALSE(app->onboardingOpen);
    ASSERT_TRUE(app->repoReady());
    EXPECT_EQ(app->workbenchTab(), WorkbenchTab::Files) << "a new window starts on Files";
    QWidget* focus = QApplication::focusWidget();
    auto* toolbar = view->findChild<QWidget*>("toolbar");
    ASSERT_TRUE(toolbar);
    ASSERT_TRUE(focus && focus != toolbar && !toolbar->isAncestorOf(focus))
        << (focus ? focus->metaObject()->className() : "no focus");
    app->showWorkbenchTab(WorkbenchTab::Changes);
    pump();
    ChangeList* changes = workbench()->queueCard()->changeList();
    ASSERT_TRUE(changes->isVisible()) << "the Changes tab shows";
    changes->setFocus();
    QTest::keyClick(changes, Qt::Key_Space);
    pump();
    EXPECT_EQ(repo.Git({"diff", "--cached", "--name-only"}), "a.txt\n");
    view.reset();
    app.reset();
  }
}

}  // namespace
}  // namespace larkspire::views
