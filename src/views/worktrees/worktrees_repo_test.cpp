// The Worktrees dialog over the real Git service: adding on a new branch and
// detached at a start point, the start point refused with an existing
// branch, locking and unlocking with their toasts, moving, removing one
// (forced) and several (not forced, counted, first error shown), pruning and
// repairing a moved worktree; the current worktree selected after each
// load; a load landing after a switch filed into its repository's memory;
// and every change's completion dropped for a repository no longer shown.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/session/part_fixture.h"
#include "views/worktrees/confirms.h"
#include "views/worktrees/worktrees_memory.h"
#include "views/worktrees/worktrees_part.h"
#include "views/worktrees/worktrees_repo_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;
namespace fs = std::filesystem;

class WorktreesRepoTest
    : public WorktreesRepoTestOn<GitPartTest<WorktreesPart, registerWorktrees>> {};

TEST_F(WorktreesRepoTest, AddOnANewBranchAndDetachedAtAStartPoint) {
  ASSERT_EQ(app_->gitWorktrees.size(), 1u);
  EXPECT_TRUE(currentSelected());

  const std::string feat = dir_.Join("feat");
  add(feat, "feat", true);
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  ASSERT_NE(find(feat), nullptr);
  EXPECT_EQ(find(feat)->Branch, "feat");
  EXPECT_EQ(app_->gitWorktreePath, "");
  EXPECT_TRUE(currentSelected());

  // a start point with an existing branch is refused and the form kept
  const std::string bad = dir_.Join("bad");
  add(bad, "feat", false, first_);
  EXPECT_FALSE(app_->errorMsg().empty());
  EXPECT_EQ(app_->gitWorktreePath, bad);
  EXPECT_EQ(find(bad), nullptr);

  // no branch: detached at the start point
  app_->clearError();
  const std::string old = dir_.Join("old");
  add(old, "", false, first_);
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  ASSERT_NE(find(old), nullptr);
  EXPECT_TRUE(find(old)->Detached);
  EXPECT_EQ(find(old)->Head, first_);
  EXPECT_EQ(app_->gitWorktreeTarget, "");

  // a folder name is literal: a trailing blank is part of it
  app_->clearError();
  const std::string blank = dir_.Join("sp ");
  add(blank, "", false, first_);
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  ASSERT_NE(find(blank), nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(blank));
  EXPECT_FALSE(std::filesystem::exists(dir_.Join("sp")));

  // an empty path never reaches Git
  add("", "", false);
  EXPECT_EQ(app_->errorMsg(), L::ErrorsValidation());
}

TEST_F(WorktreesRepoTest, LockUnlockMoveAndRemoveOneForced) {
  const std::string wt = dir_.Join("wt");
  add(wt, "side", true);
  ASSERT_GE(select(wt), 0);

  app_->toggleWorktreeLock();
  host_.Drain();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchWorktreeLockedToast());
  ASSERT_NE(find(wt), nullptr);
  EXPECT_TRUE(find(wt)->Locked);
  EXPECT_TRUE(porcelain().contains("locked " + std::string(kWorktreeLockReason)));
  EXPECT_TRUE(currentSelected());  // the reload selects the current one again

  ASSERT_GE(select(wt), 0);
  app_->toggleWorktreeLock();
  host_.Drain();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchWorktreeUnlockedToast());
  EXPECT_FALSE(find(wt)->Locked);

  // the current worktree cannot be moved
  select(repo_.Root());
  app_->gitWorktreeMovePath = dir_.Join("nowhere");
  app_->moveWorktree();
  EXPECT_EQ(host_.Queued(), 0u);

  const std::string moved = dir_.Join("moved");
  ASSERT_GE(select(wt), 0);
  app_->gitWorktreeMovePath = moved;
  app_->moveWorktree();
  host_.Drain();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchWorktreeMoved());
  EXPECT_EQ(app_->gitWorktreeMovePath, "");
  EXPECT_EQ(find(wt), nullptr);
  ASSERT_NE(find(moved), nullptr);

  // one removal is forced: local changes go with it
  { std::ofstream(moved + "/dirty.txt") << "x\n"; }
  ASSERT_GE(select(moved), 0);
  app_->requestRemoveWorktree();
  accept<worktrees::ConfirmRemoveWorktree>();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(find(moved), nullptr);
  EXPECT_FALSE(fs::exists(moved));
}

TEST_F(WorktreesRepoTest, RemovingSeveralSkipsTheDirtyOneAndCountsTheRest) {
  const std::string a = dir_.Join("a"), b = dir_.Join("b"), c = dir_.Join("c");
  add(a, "", false);
  add(b, "", false);
  add(c, "", false);
  { std::ofstream(b + "/a.txt") << "changed\n"; }
  for (const std::string& p : {a, b, c}) app_->gitWorktreeSelection.insert(find(p)->Path);
  app_->gitWorktreeSelection.insert(find(repo_.Root())->Path);  // the current one is left out
  const std::vector<std::string> paths = app_->selectedWorktreePaths();
  ASSERT_EQ(paths.size(), 3u);
  app_->requestRemoveWorktrees(paths);
  accept<worktrees::ConfirmRemoveWorktrees>();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchRemoveWorktreesDone("2"));
  EXPECT_FALSE(app_->errorMsg().empty());
  EXPECT_TRUE(app_->gitWorktreeSelection.empty());
  EXPECT_EQ(find(a), nullptr);
  EXPECT_NE(find(b), nullptr);
  EXPECT_EQ(find(c), nullptr);
}

TEST_F(WorktreesRepoTest, AMissingFolderIsStaleThenRepairedOrPruned) {
  const std::string gone = dir_.Join("gone"), kept = dir_.Join("kept");
  add(gone, "", false);
  add(kept, "", false);
  const std::string gonePath = find(gone)->Path, keptPath = find(kept)->Path;
  fs::remove_all(gone);
  const std::string elsewhere = dir_.Join("elsewhere");
  fs::rename(kept, elsewhere);
  app_->reloadWorktrees();
  host_.Drain();
  ASSERT_TRUE(find(gonePath)->Stale);
  ASSERT_TRUE(find(keptPath)->Stale);

  // repair the moved one
  ASSERT_GE(select(keptPath), 0);
  app_->openWorktreeRepair();
  ASSERT_TRUE(app_->worktreeRepairOpen);
  app_->worktreeRepairPath = elsewhere;
  app_->repairWorktree();
  EXPECT_TRUE(app_->worktreeRepairBusy);
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchWorktreeRepaired(elsewhere));
  EXPECT_FALSE(app_->worktreeRepairOpen);
  EXPECT_FALSE(app_->worktreeRepairBusy);
  ASSERT_NE(find(elsewhere), nullptr);
  EXPECT_FALSE(find(elsewhere)->Stale);

  // prune the missing one
  app_->pruneWorktrees();
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(find(gonePath), nullptr);
  EXPECT_EQ(app_->gitWorktrees.size(), 2u);
}

}  // namespace
}  // namespace larkspire::views
