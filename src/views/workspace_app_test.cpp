// The workspace page in the whole window: leaving the page stops its loads
// in the frame step, a commit's jump from the activity shows it in the
// history, and every road of the repositories feature that shows a
// repository (Recent, the tabs, the Open dialog, a file handed to the
// program) leaves the page for its workbench, while a write to the shown
// repository keeps it.

#include <gtest/gtest.h>

#include <functional>

#include "testing/temp_repo.h"
#include "views/app.h"
#include "views/frame.h"
#include "views/git_app_fixture.h"
#include "views/test_fakes.h"
#include "views/workspace/workspace_fixture.h"
#include "views/workspace/workspace_repos_fixture.h"

// The records are built with designated initialisers naming only what a case needs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::views {
namespace {

using Fixture = WorkspaceOn<WholeWindow>;

TEST(WorkspaceTabs, LeavingThePageDropsWhatTheLoadsBringLate) {
  Fixture f;
  App& a = *f.app;
  a.keepRecent({{"/r/a", "", "", {}}});
  f.ws->rows = {repo("/r/a")};
  f.ws->activity = [](std::string_view) {
    model::WorkspaceActivity out;
    out.Commits.push_back({.RepoPath = "/r/a", .Hash = "abc"});
    return out;
  };
  f.ws->code.Matches = {{.RepoPath = "/r/a", .File = "f", .Line = 1}};
  a.openWorkspace();
  a.loadWorkspaceOverview();
  a.loadWorkspaceActivity();
  a.workspaceCodeQuery = "needle";
  a.startWorkspaceCodeSearch();
  ASSERT_TRUE(a.workspaceLoading() && a.workspaceActivityLoading() && a.workspaceCodeLoading());

  a.Navigate("/workbench");
  beginFrame(a, {1300}, {});
  EXPECT_FALSE(a.workspaceLoading() || a.workspaceActivityLoading() || a.workspaceCodeLoading());
  f.host.Drain();  // the three results arrive after the page was left
  EXPECT_TRUE(a.workspaceRows.empty());
  EXPECT_TRUE(a.workspaceActivity.Commits.empty());
  EXPECT_TRUE(a.workspaceCode.Matches.empty());
  EXPECT_FALSE(a.workspaceLoaded);
  EXPECT_FALSE(a.workspaceActivityLoaded);

  // Back on the page, the shown tab reads again.
  a.openWorkspace();
  a.prepareWorkspacePage();
  f.host.Drain();
  EXPECT_EQ(a.workspaceRows.size(), 1u);
}

TEST(WorkspaceJumps, ActivityCommitWaitsForItsRepositoryAtMostThirtySeconds) {
  Fixture f;
  App& a = *f.app;
  const model::WorkspaceActivityCommit c{.RepoPath = "/src/App", .Hash = "abc"};
  a.openWorkspaceActivityCommit(c);
  EXPECT_EQ(a.router.Path(), "/workbench");
  ASSERT_TRUE(a.pendingActivityCommit);
  a.applyPendingActivityCommit("/src/app");  // another folder
  ASSERT_TRUE(a.pendingActivityCommit);
  f.now = f.now.Add(std::chrono::seconds(30));
  a.selectWorkbenchTab(WorkbenchTab::Changes);
  a.applyPendingActivityCommit("/src/App/");
  EXPECT_FALSE(a.pendingActivityCommit);
  EXPECT_EQ(a.workbenchTab(), WorkbenchTab::History);

  a.openWorkspaceActivityCommit({.RepoPath = "/other", .Hash = "def"});
  f.now = f.now.Add(std::chrono::seconds(31));
  a.selectWorkbenchTab(WorkbenchTab::Changes);
  a.applyPendingActivityCommit("/other");  // too late: dropped
  EXPECT_FALSE(a.pendingActivityCommit);
  EXPECT_EQ(a.workbenchTab(), WorkbenchTab::Changes);

  a.openWorkspaceActivityCommit({.RepoPath = "/third", .Hash = "x"});
  a.dropWorkspaceJumps("/third/");  // its open failed
  EXPECT_FALSE(a.pendingActivityCommit);
}

class WorkspaceReposTest : public WorkspaceReposOn<GitAppTest> {};

TEST_F(WorkspaceReposTest, EveryRoadThatShowsARepositoryLeavesThePageForItsWorkbench) {
  open(one_.Root());
  ASSERT_EQ(shown(), one_.Root());
  struct Road {
    const char* name;
    std::function<void(App&)> take;
    std::string want;
  };
  const std::vector<Road> roads = {
      {"Recent, opened afresh", [&](App& a) { a.openRepo(two_.Root()); }, two_.Root()},
      {"the tabs, shown again from memory", [](App& a) { a.cycleRepoTab(1); }, one_.Root()},
      {"the Open dialog",
       [&](App& a) {
         host_.pickFolderAnswer = three_.Root();
         a.openRepoDialog();
       },
       three_.Root()},
      {"a file handed to the program", [&](App& a) { a.OpenFile(two_.Root() + "/b.txt"); },
       two_.Root()},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    app_->openWorkspace();
    host_.Drain();
    ASSERT_EQ(app_->router.Path(), "/workspace");
    road.take(*app_);
    host_.Drain();
    EXPECT_EQ(shown(), road.want);
    EXPECT_TRUE(app_->repoReady());
    EXPECT_EQ(app_->router.Path(), "/workbench");
  }

  // What happens in the shown repository is no reason to leave the page.
  app_->openWorkspace();
  host_.Drain();
  model::RepoChange change;
  change.refs = change.worktree = true;
  app_->repoWritten(change);
  host_.Drain();
  EXPECT_EQ(app_->router.Path(), "/workspace");
}

}  // namespace
}  // namespace larkspire::views

#pragma GCC diagnostic pop
