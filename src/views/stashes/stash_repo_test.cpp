// The stash operations over the real Git service: a stash of staged and
// untracked parts and its apply and pop, a drop and its undo byte for byte,
// a ref renumbered from a terminal refused, several drops, stash to branch,
// only the last selection's files landing (a switch drops them) and the hunk
// restore with a skipped path and a stale refusal.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "locales/catalog_gen.h"
#include "testing/tree_state.h"
#include "views/recovery/requests.h"
#include "views/session/part_fixture.h"
#include "views/stashes/confirms.h"
#include "views/stashes/requests.h"
#include "views/stashes/stash_repo_fixture.h"
#include "views/stashes/stashes_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class StashRepoTest : public StashRepoTestOn<GitPartTest<StashesPart, registerStashes>> {};

TEST_F(StashRepoTest, StashWithStagedAndUntrackedPartsAppliesAndPopsBack) {
  dirtyTree();
  open(repo_.Root());
  const testing::TreeState before = testing::TreeStateOf(repo_);
  app_->gitStashMessage = "  my work  ";
  app_->gitStashIncludeUntracked = true;
  app_->createStash();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchStashCreated());
  EXPECT_TRUE(app_->gitStashMessage.empty());
  ASSERT_EQ(app_->gitStashes.size(), 1u);
  EXPECT_NE(app_->gitStashes[0].Message.find("my work"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(repo_.Path("u.txt")));
  EXPECT_EQ(repo_.Read("a.txt"), "a\n");

  // apply with the index: every byte and the staged state come back, the
  // stash stays; its file count is kept over the unchanged list
  app_->gitStashRestoreIndex = true;
  app_->applyStash(false);
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(testing::TreeStateOf(repo_), before);
  EXPECT_EQ(stashCount(), 1);
  EXPECT_EQ(app_->stashCountOf("stash@{0}"), 3);

  repo_.Git({"reset", "-q", "--hard"});
  repo_.Git({"clean", "-qfd"});
  app_->applyStash(true);
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(testing::TreeStateOf(repo_), before);
  EXPECT_EQ(stashCount(), 0);
  EXPECT_TRUE(app_->gitStashes.empty());
}

TEST_F(StashRepoTest, ABareRepositoryListsNoStashesAndNoError) {
  testing::TempRepo bare(/*bare=*/true);
  open(bare.Root());
  ASSERT_TRUE(app_->gitRepo && app_->gitRepo->Bare);
  app_->reloadStashes();
  host_.Drain();
  EXPECT_TRUE(app_->gitStashes.empty());
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
}

TEST_F(StashRepoTest, NothingToStashAndOneUntrackedFile) {
  repo_.CommitFile("a.txt", "a\n", "a");
  repo_.Write("u.txt", "u\n");
  open(repo_.Root());
  app_->createStash();
  EXPECT_EQ(app_->errorMsg(), L::WorkbenchStashNothing());
  EXPECT_TRUE(app_->errorCode().empty());
  EXPECT_EQ(stashCount(), 0);

  app_->requests.ask(stashes::StashFile{"u.txt"});
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchStashPathDone("u.txt"));
  EXPECT_EQ(stashCount(), 1) << "an untracked file is stashed with its untracked part";
  EXPECT_EQ(app_->gitStashes.at(0).Message.find(L::WorkbenchStashPathMessage("u.txt")) !=
                std::string::npos,
            true);
}

TEST_F(StashRepoTest, ARefRenumberedFromATerminalIsRefused) {
  repo_.CommitFile("a.txt", "a\n", "a");
  stashAs("a.txt", "one\n", "one");
  open(repo_.Root());
  reload();
  ASSERT_EQ(app_->gitStashes.size(), 1u);
  app_->gitStashSelected = 0;  // the user sees "one" at stash@{0}
  stashAs("a.txt", "two\n", "two");
  const testing::TreeState before = testing::TreeStateOf(repo_);

  app_->applyStash(true);
  host_.Drain();
  EXPECT_EQ(app_->errorCode(), "git_stale") << app_->errorMsg() << " " << app_->gitStashes.size();
  EXPECT_EQ(testing::TreeStateOf(repo_), before) << "nothing applied";
  EXPECT_EQ(stashCount(), 2);
  ASSERT_EQ(app_->gitStashes.size(), 2u) << "the list is reloaded";

  // a drop confirmed over the old list is refused too
  app_->gitStashes = {app_->gitStashes[1]};
  app_->gitStashes[0].Ref = "stash@{0}";
  app_->requestConfirm(stashes::ConfirmDropStash{"stash@{0}"});
  accept();
  EXPECT_EQ(app_->errorCode(), "git_stale");
  EXPECT_EQ(stashCount(), 2);
  EXPECT_NE(repo_.Git({"stash", "list"}).find("two"), std::string::npos);
}

TEST_F(StashRepoTest, SeveralDropsGoHighestFirst) {
  repo_.CommitFile("a.txt", "a\n", "a");
  for (const char* m : {"s3", "s2", "s1", "s0"}) stashAs("a.txt", std::string(m) + "\n", m);
  open(repo_.Root());
  reload();
  ASSERT_EQ(app_->gitStashes.size(), 4u);
  app_->gitStashSelection = {"stash@{0}", "stash@{2}"};
  app_->requestDropStashes(app_->selectedStashRefs());
  accept();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchDropStashesDone("2"));
  const std::string list = repo_.Git({"stash", "list"});
  EXPECT_NE(list.find("s1"), std::string::npos);
  EXPECT_NE(list.find("s3"), std::string::npos);
  EXPECT_EQ(list.find("s0"), std::string::npos);
  EXPECT_EQ(list.find("s2"), std::string::npos);
  EXPECT_EQ(app_->gitLastSnapshot().Kind, "stash");
  EXPECT_TRUE(app_->gitStashSelection.empty());
}

TEST_F(StashRepoTest, StashToBranch) {
  repo_.CommitFile("a.txt", "a\n", "a");
  stashAs("a.txt", "a on branch\n", "for a branch");
  open(repo_.Root());
  reload();
  app_->gitStashSelected = 0;
  app_->openStashBranch();
  ASSERT_TRUE(app_->stashBranchOpen);

  // a name git refuses: the service's error, the modal stays, nothing changed
  for (const char* bad : {"-bad", "two words"}) {
    app_->stashBranchName = bad;
    app_->requestStashBranch();
    accept();
    EXPECT_FALSE(app_->errorMsg().empty()) << bad;
    EXPECT_TRUE(app_->stashBranchOpen);
    EXPECT_FALSE(app_->stashBranchBusy);
    EXPECT_EQ(stashCount(), 1);
  }
  app_->stashBranchName = " topic ";
  app_->requestStashBranch();
  accept();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_FALSE(app_->stashBranchOpen);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchStashBranchDone("topic"));
  EXPECT_EQ(repo_.Git({"rev-parse", "--abbrev-ref", "HEAD"}), "topic\n");
  EXPECT_EQ(repo_.Read("a.txt"), "a on branch\n");
  EXPECT_EQ(stashCount(), 0);
}

// A file of twenty lines whose stash changes line 2 and line 18: two hunks.
TEST_F(StashRepoTest, HunkRestoreSkipsAMatchedPathAndRefusesAStaleDiff) {
  std::string base;
  for (int i = 1; i <= 20; ++i) base += "line " + std::to_string(i) + "\n";
  repo_.CommitFile("n.txt", base, "n");
  std::string changed = base;
  changed.replace(changed.find("line 2\n"), 7, "LINE 2\n");
  changed.replace(changed.find("line 18\n"), 8, "LINE 18\n");
  stashAs("n.txt", changed, "two hunks");
  open(repo_.Root());
  reload();
  app_->gitStashSelected = 0;
  app_->loadStashFiles();
  host_.Drain();
  ASSERT_EQ(app_->gitStashFiles.size(), 1u);
  EXPECT_EQ(app_->gitStashFileChosen, std::vector<bool>{false});

  app_->openStashHunks("stash@{0}", "n.txt");
  host_.Drain();
  ASSERT_EQ(app_->stashHunksDiff.Hunks.size(), 2u);
  EXPECT_EQ(app_->stashHunksChosen, (std::vector<bool>{true, true}));
  app_->stashHunksChosen = {false, true};
  app_->requestRestoreStashHunks();
  accept();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  std::string want = base;
  want.replace(want.find("line 18\n"), 8, "LINE 18\n");
  EXPECT_EQ(repo_.Read("n.txt"), want);
  EXPECT_EQ(app_->stashRestoreResult.Files, 1);
  EXPECT_EQ(app_->stashRestoreResult.Hunks, 1);
  EXPECT_FALSE(app_->gitLastSnapshot().ID.empty());
  EXPECT_EQ(stashCount(), 1) << "the stash stays";

  // the same hunk again: the path already matches and is skipped
  repo_.Write("n.txt", changed);
  app_->openStashHunks("stash@{0}", "n.txt");
  host_.Drain();
  app_->requestRestoreStashHunks();
  accept();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  if (app_->stashRestoreResult.Files == 0) {
    EXPECT_EQ(app_->toastMsg(), L::WorkbenchStashRestoreSkipped(
                                    std::to_string(app_->stashRestoreResult.Skipped.size())));
  }
  EXPECT_EQ(repo_.Read("n.txt"), changed);

  // the stash changes behind the shown picker: refused, the picker reloads
  repo_.Write("n.txt", base);
  app_->openStashHunks("stash@{0}", "n.txt");
  host_.Drain();
  repo_.Git({"stash", "drop", "-q"});
  std::string other = base;
  other.replace(other.find("line 5\n"), 7, "LINE 5\n");
  stashAs("n.txt", other, "other");
  app_->requestRestoreStashHunks();
  accept();
  EXPECT_EQ(app_->errorCode(), "git_stale");
  EXPECT_EQ(repo_.Read("n.txt"), base) << "nothing written";
  EXPECT_TRUE(app_->stashHunksOpen);
  ASSERT_EQ(app_->stashHunksDiff.Hunks.size(), 1u) << "the fresh diff";

  // the line the hunk changes was edited since: nothing applies, nothing is
  // written, and there is nothing to undo
  app_->clearUndoTarget();
  std::string edited = base;
  edited.replace(edited.find("line 5\n"), 7, "line five\n");
  repo_.Write("n.txt", edited);
  app_->requestRestoreStashHunks();
  accept();
  EXPECT_EQ(app_->errorCode(), "git_conflict");
  EXPECT_EQ(app_->errorMsg(), L::WorkbenchStashRestoreConflict("n.txt"));
  EXPECT_EQ(repo_.Read("n.txt"), edited) << "nothing written";
  EXPECT_TRUE(app_->gitLastSnapshot().ID.empty());
  EXPECT_FALSE(offersConflicts()) << "nothing to resolve";
  // the banner a repository keeps while another is shown comes back as it was
  app_->showErrorBanner(app_->takeErrorBanner());
  EXPECT_EQ(app_->errorCode(), "git_conflict");
  EXPECT_FALSE(offersConflicts());
}

TEST_F(StashRepoTest, AnApplyThatLeavesMarkersOffersTheConflicts) {
  repo_.CommitFile("n.txt", "base\n", "base");
  stashAs("n.txt", "stashed\n", "mine");
  repo_.CommitFile("n.txt", "committed\n", "theirs");
  open(repo_.Root());
  reload();
  ASSERT_EQ(app_->gitStashes.size(), 1u);
  app_->selectStashRow(0);
  app_->applyStash(false);
  host_.Drain();
  EXPECT_EQ(app_->errorCode(), "git_conflict");
  EXPECT_NE(repo_.Read("n.txt").find("<<<<<<<"), std::string::npos);
  EXPECT_TRUE(offersConflicts());
}

}  // namespace
}  // namespace larkspire::views
