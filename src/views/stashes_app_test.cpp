// The Stashes tab in the whole window: a late files load dropped by a
// repository switch, a hunk restore and a drop undone through the recovery
// feature, and the restores and the queue drawer reaching their owners.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "testing/tree_state.h"
#include "views/git_app_fixture.h"
#include "views/recovery/requests.h"
#include "views/stashes/confirms.h"
#include "views/stashes/stash_list_fixture.h"
#include "views/stashes/stash_repo_fixture.h"
#include "views/test_fakes.h"
#include "views/workbench/confirms.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class StashRepoWindowTest : public StashRepoTestOn<GitAppTest> {};

// Quick selections: only the last stash's files land, and a load ending
// late never frees the busy flag of the one running; a switch drops a files
// load still running, even one that ends before anything of the next
// repository.
TEST_F(StashRepoWindowTest, OnlyTheLastSelectionsFilesLandAndASwitchDropsThem) {
  repo_.CommitFile("a.txt", "a\n", "a");
  repo_.CommitFile("b.txt", "b\n", "b");
  stashAs("a.txt", "a2\n", "first");   // stash@{1}
  stashAs("b.txt", "b2\n", "second");  // stash@{0}
  testing::TempRepo other;
  other.CommitFile("o.txt", "o\n", "other");
  open(repo_.Root());
  reload();
  auto paths = [this] {
    std::vector<std::string> out;
    for (const model::CommitFile& f : app_->gitStashFiles) out.push_back(f.Path);
    return out;
  };
  ASSERT_EQ(app_->gitStashes.size(), 2u);
  ASSERT_EQ(paths(), (std::vector<std::string>{"b.txt"}));

  app_->selectStashRow(1);
  app_->selectStashRow(0);
  ASSERT_TRUE(host_.RunOne());  // stash@{1}'s files end first
  EXPECT_TRUE(app_->gitStashLoading);
  EXPECT_EQ(paths(), (std::vector<std::string>{"b.txt"}));
  host_.Drain();
  EXPECT_FALSE(app_->gitStashLoading);
  EXPECT_EQ(paths(), (std::vector<std::string>{"b.txt"}));

  app_->selectStashRow(1);
  app_->openRepo(other.Root());
  ASSERT_TRUE(host_.RunOne());
  EXPECT_TRUE(paths().empty());
  EXPECT_FALSE(app_->gitStashLoading);
  host_.Drain();
  EXPECT_TRUE(paths().empty());
}

// Undoing a hunk restore takes its outcome off the stash's pane: the work
// tree no longer holds what it names.
TEST_F(StashRepoWindowTest, UndoingAHunkRestoreTakesItsOutcomeAway) {
  repo_.CommitFile("n.txt", "one\ntwo\n", "n");
  stashAs("n.txt", "one\nTWO\n", "one hunk");
  open(repo_.Root());
  reload();
  app_->gitStashSelected = 0;
  app_->loadStashFiles();
  host_.Drain();
  app_->openStashHunks("stash@{0}", "n.txt");
  host_.Drain();
  app_->requestRestoreStashHunks();
  accept();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  ASSERT_EQ(app_->stashRestoreResult.Ref, "stash@{0}");
  ASSERT_EQ(app_->gitLastSnapshot().ID, app_->stashRestoreResult.Snapshot.ID);

  app_->restoreLastSnapshot();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(repo_.Read("n.txt"), "one\ntwo\n");
  EXPECT_EQ(app_->stashRestoreResult.Ref, "") << "no card for a restore undone";
}

// The restores are the workbench's and the queue drawer is the window's
// layout: the tab reaches them through commands, which must arrive.
class StashAppWindowTest : public StashListOn<AppTest> {};

TEST_F(StashAppWindowTest, RestoresAndTheQueueDrawerReachTheirOwners) {
  app_->gitStashSelected = 1;
  app_->gitStashFiles = {{"a.txt", "M", 2, 1, false}, {"b.txt", "M", 1, 0, false}};
  app_->stashFileMenu(1)[1].run();
  const auto* one = app_->confirming<workbench::ConfirmRestoreStashFile>();
  ASSERT_TRUE(one);
  EXPECT_EQ(one->stash, "stash@{1}");
  EXPECT_EQ(one->path, "b.txt");
  app_->confirmCancel();
  app_->settleConfirm();

  app_->gitStashFileChosen = {true, true};
  app_->requestRestoreChosenStashFiles();
  const auto* many = app_->confirming<workbench::ConfirmRestoreStashFiles>();
  ASSERT_TRUE(many);
  EXPECT_EQ(many->stash, "stash@{1}");
  EXPECT_EQ(many->paths, (std::vector<std::string>{"a.txt", "b.txt"}));

  for (bool compact : {false, true}) {
    app_->setCompactLayout(compact);
    app_->queueOpen = true;
    app_->selectStashRow(2);
    EXPECT_EQ(app_->queueOpen, !compact) << "compact " << compact;
  }
}

TEST_F(StashRepoWindowTest, DropIsUndoneByteForByte) {
  repo_.CommitFile("a.txt", "a\n", "a");
  stashAs("a.txt", "a stashed\n", "keep me");
  open(repo_.Root());
  reload();
  const testing::TreeState clean = testing::TreeStateOf(repo_);
  app_->gitStashSelected = 0;
  app_->requestDropStash();
  EXPECT_TRUE(app_->confirming<stashes::ConfirmDropStash>());
  accept();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(stashCount(), 0);
  EXPECT_TRUE(app_->gitStashes.empty());
  ASSERT_FALSE(app_->gitLastSnapshot().ID.empty());
  EXPECT_EQ(app_->gitLastSnapshot().Kind, "stash");

  app_->requests.ask(recovery::RestoreLastSnapshot{});
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  ASSERT_EQ(app_->gitStashes.size(), 1u);
  EXPECT_NE(app_->gitStashes[0].Message.find("keep me"), std::string::npos);
  EXPECT_EQ(testing::TreeStateOf(repo_), clean);
  repo_.Git({"stash", "pop", "-q"});
  EXPECT_EQ(repo_.Read("a.txt"), "a stashed\n");
}

}  // namespace
}  // namespace larkspire::views
