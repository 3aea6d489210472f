// The workspace page over the real Git service and real repositories:
// whichever road shows another repository (Recent, the tabs, the Open
// dialog, a file handed to the program) leaves the page for that
// repository's workbench, while a write to the shown repository keeps it;
// and a bulk pull keeps its repositories, in its confirmation and in its
// progress line, when the shown repository changes under it.

#include <gtest/gtest.h>

#include <functional>

#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/framework/git_app_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class WorkspaceReposTest : public GitAppTest {
 protected:
  WorkspaceReposTest() {
    app_->services.Workspace = svc_.git;
    one_.CommitFile("a.txt", "a\n", "first");
    two_.CommitFile("b.txt", "b\n", "first");
    three_.CommitFile("c.txt", "c\n", "first");
    app_->projSnap.Repos = {{one_.Root(), "one", "", "main", {}},
                            {two_.Root(), "two", "", "main", {}}};
  }
  std::string shown() const { return app_->gitRepo ? app_->gitRepo->Root : std::string(); }

  testing::TempRepo one_, two_, three_;
};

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

TEST_F(WorkspaceReposTest, ABulkPullKeepsItsRepositoriesWhenTheShownOneChanges) {
  open(one_.Root());
  app_->openWorkspace();
  app_->loadWorkspaceOverview();
  host_.Drain();
  ASSERT_EQ(app_->workspaceRows.size(), 2u);
  app_->setWorkspaceBulkAll(app_->workspaceVisibleRows(), true);

  app_->startWorkspaceBulk(model::bulk_sync_op::Pull);
  ASSERT_TRUE(app_->confirmOpen);
  std::optional<ConfirmView> asked = pendingConfirm(*app_, false);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->message, L::WorkspaceBulkPullMessage(2));
  app_->confirmAccept();
  ASSERT_TRUE(app_->bulkSyncBusy());

  // Another repository is shown while the pull runs: its progress line
  // still counts what it pulls.
  app_->openRepo(two_.Root());
  EXPECT_TRUE(app_->bulkSyncBusy());
  EXPECT_EQ(app_->bulkSyncPending.size(), 2u);
  EXPECT_EQ(workspaceBulkProgressLabel(app_->bulkSyncOp,
                                       static_cast<int64_t>(app_->bulkSyncPending.size())),
            workspaceBulkProgressLabel(model::bulk_sync_op::Pull, 2));

  host_.Drain();
  EXPECT_FALSE(app_->bulkSyncBusy());
  EXPECT_TRUE(app_->bulkSyncPending.empty());
  ASSERT_TRUE(app_->bulkSyncReport);
  EXPECT_EQ(app_->bulkSyncReport->Total, 2);
  EXPECT_TRUE(app_->bulkSyncOpen);
  EXPECT_EQ(shown(), two_.Root());
}

}  // namespace
}  // namespace larkspire::views
