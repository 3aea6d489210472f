// The worktree rows under the Stashes tab's list in the whole window, over a
// real repository with a linked worktree: the repositories feature opens the
// linked one in a tab.

#include "views/stashes/widgets/stashes_pane.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "base/path.h"
#include "testing/temp_repo.h"
#include "views/git_app_fixture.h"
#include "views/kit/qt_app_fixture.h"

namespace larkspire::views {
namespace {

// The worktree rows under the list, over a real repository with a linked
// worktree: a click on the linked one opens it in a repository tab; the
// current one is no button.
class WorktreeRowsTest : public GitAppOn<QtAppTest> {};

TEST_F(WorktreeRowsTest, AClickOnALinkedWorktreeOpensItInATab) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "base");
  const std::string linked = base::EvalSymlinks(scratch_.Path()).value() + "/hotfix";
  repo.Git({"worktree", "add", "-b", "hotfix", linked});
  app_->openRepo(repo.Root());
  drain();
  app_->showWorkbenchTab(WorkbenchTab::Stashes);
  drain();
  ASSERT_EQ(app_->gitWorktrees.size(), 2u);

  StashesPane pane(*app_);
  pane.resize(320, 700);
  pane.show();
  pane.sync();
  const QList<QAbstractButton*> rows =
      pane.findChildren<QAbstractButton*>("worktreeRow", Qt::FindChildrenRecursively);
  ASSERT_EQ(rows.size(), 2);
  const std::string root = app_->gitRepo->Root;
  for (QAbstractButton* row : rows) {
    const bool current = row->accessibleName().toStdString() == root;
    SCOPED_TRACE(row->accessibleName().toStdString());
    EXPECT_EQ(row->focusPolicy() == Qt::StrongFocus, !current) << "only the linked one acts";
    if (!current) continue;
    QTest::mouseClick(row, Qt::LeftButton);
    drain();
    EXPECT_EQ(app_->gitRepo->Root, root) << "the current worktree is shown already";
  }
  QAbstractButton* other = rows[0]->accessibleName().toStdString() == root ? rows[1] : rows[0];
  QTest::mouseClick(other, Qt::LeftButton);
  drain();
  ASSERT_TRUE(app_->repoReady());
  EXPECT_EQ(app_->gitRepo->Root, linked);
  EXPECT_NE(std::find(app_->openRepoTabs.begin(), app_->openRepoTabs.end(), linked),
            app_->openRepoTabs.end());
}

}  // namespace
}  // namespace larkspire::views
