// The repository rail in the whole window: the chips, the empty notice and
// the collapsed strip follow the record, and Enter on a row opens its
// repository; over real repositories, a repository picked on another page
// shows its workbench.

#include "views/projects/widgets/project_rail.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListView>
#include <QTest>

#include "locales/catalog_gen.h"
#include "service/git.h"
#include "testing/temp_repo.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/kit.h"
#include "views/kit/qt_app_fixture.h"
#include "views/kit/qt_text.h"
#include "views/projects/widgets/project_rail_fixture.h"
#include "views/test_fakes.h"
#include "views/window/catalog_window_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Snapshots and mouse or key events change the App's record, and the test then calls sync() on the
// rail so that its widgets can be checked against that record. The first test builds a rail of its
// own over made-up repositories, and its steps build on one another, since filter, tree and
// collapse state carry over. The second works through the rail of a full window, where one window
// serves all its cases and the order of the picks matters.
class ProjectRailTest : public ProjectRailOn<WholeWindow> {};

TEST_F(ProjectRailTest, ChipsEmptyNoticeAndCollapsedStrip) {
  model::ProjectSnapshot snap = snapshot(1, 3);
  snap.Scanning = true;
  app_->ApplyProjectSnapshot(snap);
  ProjectRail rail(*app_);
  rail.resize(220, 500);
  rail.show();
  rail.sync();
  EXPECT_FALSE(rail.scanButton()->isEnabled()) << "no second scan while one runs";
  EXPECT_EQ(rail.countLabel()->text(), "3");
  snap.Scanning = false;
  snap.Version = 2;
  app_->ApplyProjectSnapshot(snap);
  rail.sync();
  EXPECT_TRUE(rail.scanButton()->isEnabled());
  QTest::mouseClick(rail.scanButton(), Qt::LeftButton);
  EXPECT_EQ(projects_->calls.back(), "scan");

  // Enter on the current row opens that repository.
  rail.list()->setFocus();
  // Rows and the made-up names both count from zero, so row 1 of the three is repo00001.
  rail.list()->setCurrentIndex(rail.list()->model()->index(1, 0));
  QTest::keyClick(rail.list(), Qt::Key_Return);
  ASSERT_TRUE(app_->gitRepo);
  EXPECT_EQ(app_->gitRepo->Root, "/code/repo00001");
  rail.sync();
  EXPECT_EQ(rail.list()->currentIndex().row(), 1) << "the open repository's row";
  // None of the three repositories is hidden, so this filter leaves no rows and the notice takes
  // the place of the list.
  QTest::mouseClick(rail.hiddenChip(), Qt::LeftButton);
  rail.sync();
  EXPECT_TRUE(app_->projHiddenFilter);
  EXPECT_FALSE(rail.list()->isVisible());
  EXPECT_EQ(rail.emptyNotice()->text(), qs(L::ProjectsEmptyHidden()));
  // The visible filter has to come back first, or the tree would have no repositories to hold. Its
  // rows are then 1 folder + 3 repositories = 4.
  QTest::mouseClick(rail.visibleChip(), Qt::LeftButton);
  QTest::mouseClick(rail.treeChip(), Qt::LeftButton);
  rail.sync();
  EXPECT_TRUE(app_->projTree);
  EXPECT_TRUE(rail.treeChip()->on());
  EXPECT_EQ(app_->projRows.size(), 4u) << "the folder and its three repositories";

  // The tree is still switched on here, so the drop from 4 rows to 3 shows that collapsing leaves
  // out the folder row.
  QTest::mouseClick(rail.collapseButton(), Qt::LeftButton);
  rail.sync();
  EXPECT_TRUE(app_->projRailCollapsed());
  EXPECT_FALSE(rail.search()->isVisible());
  EXPECT_TRUE(rail.expandButton()->isVisible());
  EXPECT_EQ(app_->projRows.size(), 3u) << "the collapsed rail never shows the tree";
  EXPECT_EQ(rail.addButton()->accessibleName(), qs(L::ProjectsAddRepo()));
}

// A window over two real repositories with the catalogue holding both.
class ProjectRailWindowTest : public CatalogWindowTest {
 protected:
  void SetUp() override {
    one.CommitFile("a.txt", "a\n", "first");
    two.CommitFile("b.txt", "b\n", "first");
    ASSERT_NO_FATAL_FAILURE(showWithCatalog({{one.Root(), "one"}, {two.Root(), "two"}}));
  }

  // Another name for the inherited repository, not a third one.
  testing::TempRepo& one = repo;
  testing::TempRepo two;
};

TEST_F(ProjectRailWindowTest, PickingARepositoryOnTheWorkspacePageShowsItsWorkbench) {
  struct Case {
    const char* name;
    std::string path;
  };
  // The second case picks the repository the first one left open, so the page must give way even
  // when the repository does not change.
  for (const Case& c : {Case{"another repository", two.Root()}, Case{"the shown one", two.Root()},
                        Case{"back to the first", one.Root()}}) {
    SCOPED_TRACE(c.name);
    app->openWorkspace();
    pump();
    auto* page = view->findChild<QWidget*>("workspacePage");
    // Without this check, the later one that the page is hidden could pass on a page that never
    // showed.
    ASSERT_TRUE(page && page->isVisible());
    clickRailRow(c.path);
    EXPECT_EQ(app->router.Path(), "/workbench");
    EXPECT_FALSE(page->isVisible());
    ASSERT_TRUE(app->gitRepo);
    EXPECT_EQ(app->gitRepo->Root, c.path);
    EXPECT_TRUE(app->repoReady());
  }
}

}  // namespace
}  // namespace larkspire::views
