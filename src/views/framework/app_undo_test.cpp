/*
 * Checks which snapshots become the window's undo target: the repository must be the shown one,
 * snapshots with an empty ID are dropped, the last one left becomes the main target and the others
 * stay as earlier ones in their order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

model::Snapshot snap(std::string id, std::string repoID = "") {
  model::Snapshot s;
  s.ID = std::move(id);
  s.RepoID = std::move(repoID);
  s.Path = "p" + s.ID;
  return s;
}

TEST(UndoTarget, BelongsToTheShownRepositoryAndKeepsEveryUsefulSnapshot) {
  FakeHost host;
  auto app = newBareSession(&host);
  model::Repo repo;
  repo.ID = repo.Root = "/r";
  app->gitRepo = repo;
  const std::string shown = app->gitRepo->ID;
  const auto at = base::Time::Now();

  // another repository's late completion offers nothing
  EXPECT_FALSE(app->setUndoTarget(shown + "-other", {snap("1")}, at));
  EXPECT_TRUE(app->gitSnapshotAt().IsZero());
  // snapshots that saved nothing are no target
  EXPECT_FALSE(app->setUndoTarget(shown, {snap("")}, at));
  EXPECT_TRUE(app->gitLastSnapshot().ID.empty());

  // Of the four, the one without an ID is dropped; "3" becomes the last snapshot, and "1" and "2"
  // the earlier ones.
  ASSERT_TRUE(
      app->setUndoTarget(shown, {snap("1"), snap(""), snap("2", "elsewhere"), snap("3")}, at));
  EXPECT_EQ(app->gitLastSnapshot().ID, "3");
  // snap("3") was made without a repository, so the shown one's ID was filled in.
  EXPECT_EQ(app->gitLastSnapshot().RepoID, shown);
  ASSERT_EQ(app->gitUndoEarlier().size(), 2u);
  EXPECT_EQ(app->gitUndoEarlier()[0].ID, "1");
  EXPECT_EQ(app->gitUndoEarlier()[1].RepoID, "elsewhere");  // a snapshot's own repository stays
  EXPECT_EQ(app->gitSnapshotAt(), at);

  // a single-snapshot action replaces the whole earlier target
  ASSERT_TRUE(app->setUndoTarget(shown, {snap("4")}, at));
  EXPECT_TRUE(app->gitUndoEarlier().empty());

  app->clearUndoTarget();
  EXPECT_TRUE(app->gitLastSnapshot().ID.empty());
  EXPECT_TRUE(app->gitSnapshotAt().IsZero());
}

}  // namespace
}  // namespace larkspire::views
