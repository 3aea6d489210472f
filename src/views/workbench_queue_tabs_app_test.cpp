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
  EXPECT_EQ(app_->workbenchTab(), static_cast<int>(QueueTab::Files));

  std::vector<queueTabView> tabs = queueTabs(*app_);
  auto tab = [&](QueueTab t) { return tabs[static_cast<int>(t)]; };
  EXPECT_EQ(tab(QueueTab::Changes).count, 1);
  // The history and the branches wait for a tab that shows them: unread,
  // they claim no count. The open read the stash list (empty: its "0" is
  // known).
  EXPECT_FALSE(tab(QueueTab::History).showCount);
  EXPECT_FALSE(tab(QueueTab::Branches).showCount);
  EXPECT_TRUE(tab(QueueTab::Stashes).showCount);
  EXPECT_EQ(tab(QueueTab::Stashes).count, 0);

  // History shown reads its list and its branch filter's branches.
  app_->showWorkbenchTab(static_cast<int>(QueueTab::History));
  drain();
  tabs = queueTabs(*app_);
  EXPECT_TRUE(tab(QueueTab::History).showCount);
  EXPECT_EQ(tab(QueueTab::History).count, 2);
  EXPECT_TRUE(tab(QueueTab::Branches).showCount);
  EXPECT_EQ(tab(QueueTab::Branches).count, 1);
}

}  // namespace
}  // namespace larkspire::views
