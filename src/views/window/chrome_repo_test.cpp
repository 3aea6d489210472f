// The chrome over a real repository: the branch popover lists the branches
// git has and creates a branch, the error banner clears the lock files a
// crashed git left.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <filesystem>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/chrome/widgets/popovers.h"
#include "views/chrome/widgets/toolbar.h"
#include "views/framework/widgets/error_banner.h"
#include "views/window/repo_window_fixture.h"
#include "views/workbench/confirms.h"

namespace larkspire::views {
namespace {

class ChromeRepoTest : public RepoWindowTest {
 protected:
  // The topic branch is made before the window opens, so it belongs to the repository's state from
  // the start.
  void SetUp() override {
    commitAndBranch("topic");
    ASSERT_NO_FATAL_FAILURE(openRepoWindow());
    // The lookup goes by object name and the cast then checks the type; the assertion catches a
    // failure of either.
    toolbar = dynamic_cast<Toolbar*>(view->findChild<QWidget*>("toolbar"));
    ASSERT_TRUE(toolbar);
  }

  // Git ends its output with a newline, which is trimmed so that results compare equal to bare
  // names.
  std::string git(std::vector<std::string> args) {
    return std::string(base::TrimSpace(repo.Git(std::move(args))));
  }

  // Titles keep the order of the popover's rows, so comparing them checks sorting as well as
  // content.
  QStringList rowTitles() {
    QStringList out;
    for (PopoverRowButton* row : toolbar->branchPopover()->branchRows()) out << row->title();
    return out;
  }

  // Found in the view's widget tree, which owns it; the fixture must not delete it.
  Toolbar* toolbar = nullptr;
};

TEST_F(ChromeRepoTest, TheBranchPopoverListsTheBranchesWhenItOpens) {
  const std::string current = git({"branch", "--show-current"});
  repo.Git({"branch", "later"});  // made after the repository opened
  QTest::mouseClick(toolbar->branchButton(), Qt::LeftButton);
  pump();
  ASSERT_TRUE(toolbar->branchPopover()->isVisible());
  // The current branch first, then by name.
  EXPECT_EQ(rowTitles(), (QStringList{qs(current), "later", "topic"}));
  EXPECT_FALSE(toolbar->branchPopover()->noLocalLabel()->isVisible());
  // Three branches: the current one, later and topic.
  EXPECT_EQ(toolbar->branchPopover()->viewAllRow()->trailing(), "×3");
}

TEST_F(ChromeRepoTest, CreateMakesTheBranchAtHeadAndSwitchesToIt) {
  // Read before the branch exists, to compare with the commit the new branch points at.
  const std::string head = git({"rev-parse", "HEAD"});
  QTest::mouseClick(toolbar->branchButton(), Qt::LeftButton);
  pump();
  QLineEdit* name = toolbar->branchPopover()->nameField();
  name->setFocus();
  QTest::keyClicks(name, "feature/x");
  pump();
  // The button must have become enabled from the typed name, otherwise the click below would do
  // nothing.
  ASSERT_TRUE(toolbar->branchPopover()->createButton()->isEnabled());
  QTest::mouseClick(toolbar->branchPopover()->createButton(), Qt::LeftButton);
  pump();
  EXPECT_EQ(git({"branch", "--show-current"}), "feature/x");
  EXPECT_EQ(git({"rev-parse", "feature/x"}), head);
  EXPECT_EQ(app->errorMsg(), "");
  // Success clears the typed name and closes the popover, with no error reported.
  EXPECT_EQ(app->gitNewBranch, "");
  EXPECT_FALSE(app->branchPopoverOpen);
}

TEST_F(ChromeRepoTest, ClearLocksRemovesTheLockFilesAfterConfirming) {
  const std::filesystem::path lock = std::filesystem::path(repo.Root()) / ".git" / "index.lock";
  // An empty file is enough, since git takes the mere existence of index.lock as the lock.
  repo.Write(".git/index.lock", "");
  // A staging step runs into the lock: the banner offers to clear it.
  repo.Write("a.txt", "b\n");
  // The error is reported directly under the code git_locked, so no staging has to run and fail
  // first.
  app->reportError(apperr::New("git_locked", "git.stage", "index.lock exists"));
  pump();
  auto* banner = view->findChild<ErrorBanner*>("errorBanner");
  ASSERT_TRUE(banner && banner->isVisible());
  // The button is picked by its catalogue text and stays null when none matches, which the
  // assertion below turns into a failure.
  QPushButton* clear = nullptr;
  for (QPushButton* b : banner->buttons()) {
    if (b->text() == qs(locales::WorkbenchLockClear())) clear = b;
  }
  ASSERT_TRUE(clear && clear->isEnabled());
  QTest::mouseClick(clear, Qt::LeftButton);
  pump();
  ASSERT_TRUE(app->confirmOpen());
  EXPECT_TRUE(app->confirming<workbench::ConfirmClearGitLocks>());
  EXPECT_TRUE(std::filesystem::exists(lock));  // nothing removed before the answer
  // Accepting is what deletes the file; the click on the banner only asked.
  app->confirmAccept();
  pump();
  EXPECT_FALSE(std::filesystem::exists(lock));
  EXPECT_EQ(app->errorMsg(), "");
  // The toast carries the number of locks removed, here the single index.lock.
  EXPECT_EQ(view->toastText().toStdString(), locales::WorkbenchLockCleared("1"));
  repo.Git({"add", "a.txt"});  // git works again
}

}  // namespace
}  // namespace larkspire::views
