// The change queue's tabs over a real repository: a new window opens it on
// Files, and a tab shows its count only once its list was read: the lists
// are the branches', the history's and the stashes' features, so this runs
// in the whole window.

#include <gtest/gtest.h>

#include "views/git_app_fixture.h"
#include "views/workbench/changes_pane.h"

namespace larkspire::views {
namespace {

class QueueTabsTest : public GitAppTest {};

TEST_F(QueueTabsTest, ANewWindowOpensOnFilesAndCountsOnlyWhatWasRead) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "First");
  repo.CommitFile("b.txt", "b\n", "Second");
  repo.Write("a.txt", "changed\n");
  open(repo.Root());
  ASSERT_TRUE(app_->repoReady());
  EXPECT_EQ(app_->workbenchTab(), WorkbenchTab::Files);

  std::vector<queueTabView> tabs = queueTabs(*app_);
  auto tab = [&](WorkbenchTab t) { return tabs[static_cast<int>(t)]; };
  EXPECT_EQ(tab(WorkbenchTab::Changes).count, 1);
  // The history and the branches wait for a tab that shows them: unread,
  // they claim no count. The open read the stash list (empty: its "0" is
  // known).
  EXPECT_FALSE(tab(WorkbenchTab::History).showCount);
  EXPECT_FALSE(tab(WorkbenchTab::Branches).showCount);
  EXPECT_TRUE(tab(WorkbenchTab::Stashes).showCount);
  EXPECT_EQ(tab(WorkbenchTab::Stashes).count, 0);

  // History shown reads its list and its branch filter's branches.
  app_->showWorkbenchTab(WorkbenchTab::History);
  drain();
  tabs = queueTabs(*app_);
  EXPECT_TRUE(tab(WorkbenchTab::History).showCount);
  EXPECT_EQ(tab(WorkbenchTab::History).count, 2);
  EXPECT_TRUE(tab(WorkbenchTab::Branches).showCount);
  EXPECT_EQ(tab(WorkbenchTab::Branches).count, 1);
}

}  // namespace
}  // namespace larkspire::views
