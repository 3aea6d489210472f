// The chrome in the whole window: the popovers' rows run the clone and
// branches features' screens, closing a repository abandons the
// repositories feature's open in flight, the repository button expands the
// projects rail, and the list button toggles the workbench's drawer.

#include <gtest/gtest.h>

#include "views/chrome/chrome.h"
#include "views/chrome/chrome_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

using ChromeTest = ChromeOn<WholeWindow>;

// A press opens the popover, closing the other one; a second press closes it.
void expectPressTogglesAlone(App& app, void (App::*press)(), bool App::*open, bool App::*other) {
  app.*other = true;
  (app.*press)();
  EXPECT_TRUE(app.*open);
  EXPECT_FALSE(app.*other);
  (app.*press)();
  EXPECT_FALSE(app.*open);
}

TEST_F(ChromeTest, PopoverRowsCloseTheirPopoverFirst) {
  app->keepRecent({{"/src/a", "a", "main", {}}});
  app->gitBranches = {branch("a", false)};
  app->repoPopoverOpen = true;
  repoPopover(*app).actions[1].click(*app);  // clone
  EXPECT_FALSE(app->repoPopoverOpen);
  EXPECT_TRUE(app->cloneOpen);

  app->branchPopoverOpen = true;
  branchPopover(*app).viewAll.click(*app);
  EXPECT_FALSE(app->branchPopoverOpen);
  EXPECT_EQ(app->workbenchTab(), WorkbenchTab::Branches);
}

TEST_F(ChromeTest, CloseRepoAbandonsAnOpenInFlight) {
  int cancelled = 0;
  app->gitOpenCancel = [&cancelled] { ++cancelled; };
  app->gitBranchTotal = 40;
  app->repoPopoverOpen = true;
  app->branchPopoverOpen = true;
  app->closeRepo();
  EXPECT_EQ(cancelled, 1);
  EXPECT_FALSE(app->gitOpenCancel);
  EXPECT_EQ(app->gitBranchTotal, 0);
  EXPECT_FALSE(app->repoPopoverOpen);
  EXPECT_FALSE(app->branchPopoverOpen);

  app->closeRepo();  // nothing in flight: nothing to cancel
  EXPECT_EQ(cancelled, 1);
}

TEST_F(ChromeTest, RepositoryButtonExpandsACollapsedRail) {
  expectPressTogglesAlone(*app, &App::revealRepoSwitcher, &App::repoPopoverOpen,
                          &App::branchPopoverOpen);

  service::Services withProjects;
  withProjects.Projects = std::make_shared<FakeProjects>();
  config::Settings s = config::Default();
  s.Git.RepoRailCollapsed = true;
  auto a = newTestApp(&host, s, withProjects);
  a->branchPopoverOpen = true;
  a->revealRepoSwitcher();
  EXPECT_FALSE(a->repoPopoverOpen);
  EXPECT_FALSE(a->branchPopoverOpen);
  EXPECT_FALSE(a->projRailCollapsed());
  EXPECT_FALSE(a->services().Settings->Snapshot().Git.RepoRailCollapsed);
}

TEST_F(ChromeTest, ToolbarTogglesKeepOnePopoverAndOneDrawer) {
  expectPressTogglesAlone(*app, &App::toggleBranchPopover, &App::branchPopoverOpen,
                          &App::repoPopoverOpen);

  app->aiRailOpen = true;
  app->toggleQueue();
  EXPECT_TRUE(app->queueOpen);
  EXPECT_FALSE(app->aiRailOpen);
  app->aiRailOpen = true;
  app->toggleQueue();  // closing the drawer leaves the rail alone
  EXPECT_FALSE(app->queueOpen);
  EXPECT_TRUE(app->aiRailOpen);
}

}  // namespace
}  // namespace larkspire::views
