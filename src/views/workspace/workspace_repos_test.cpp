// The workspace page on the feature alone, over the real Git service and
// real repositories: a bulk pull keeps its repositories, in its
// confirmation and in its progress line, when the shown repository changes
// under it.

#include <gtest/gtest.h>

#include <optional>

#include "locales/catalog_gen.h"
#include "views/framework/confirm.h"
#include "views/session/part_fixture.h"
#include "views/workspace/workspace_part.h"
#include "views/workspace/workspace_repos_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class WorkspaceReposTest : public WorkspaceReposOn<GitPartTest<WorkspacePart, registerWorkspace>> {
};

TEST_F(WorkspaceReposTest, ABulkPullKeepsItsRepositoriesWhenTheShownOneChanges) {
  open(one_.Root());
  app_->openWorkspace();
  app_->loadWorkspaceOverview();
  host_.Drain();
  ASSERT_EQ(app_->workspaceRows.size(), 2u);
  app_->setWorkspaceBulkAll(app_->workspaceVisibleRows(), true);

  app_->startWorkspaceBulk(model::bulk_sync_op::Pull);
  ASSERT_TRUE(app_->confirmOpen());
  std::optional<ConfirmView> asked = pendingConfirm(*app_, false);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->message, L::WorkspaceBulkPullMessage(2));
  app_->confirmAccept();
  ASSERT_TRUE(app_->bulkSyncBusy());

  // Another repository is shown while the pull runs: its progress line
  // still counts what it pulls.
  ASSERT_TRUE(showOpenedRepo(*app_, two_.Root()));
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
