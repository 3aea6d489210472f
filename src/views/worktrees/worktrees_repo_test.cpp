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
#include "views/framework/git_app_fixture.h"
#include "views/worktrees/worktrees_memory.h"

namespace larkspire::views {
namespace {

namespace L = locales;
namespace fs = std::filesystem;

class WorktreesRepoTest : public GitAppTest {
 protected:
  void SetUp() override {
    first_ = repo_.CommitFile("a.txt", "one\n", "one");
    repo_.CommitFile("a.txt", "two\n", "two");
    open(repo_.Root());
    app_->openWorktrees();
    host_.Drain();
    ASSERT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  }

  // The row of path in the filtered list, selected; -1 when missing.
  int select(const std::string& path) {
    const std::vector<int> rows = app_->filteredWorktreeIndexes();
    for (int i = 0; i < std::ssize(rows); ++i) {
      std::error_code ec;
      if (app_->gitWorktrees[rows[i]].Path == path ||
          fs::equivalent(app_->gitWorktrees[rows[i]].Path, path, ec)) {
        app_->gitWorktreeSelected = i;
        return i;
      }
    }
    return -1;
  }
  const model::WorktreeInfo* find(const std::string& path) {
    for (const auto& w : app_->gitWorktrees) {
      std::error_code ec;
      if (w.Path == path || fs::equivalent(w.Path, path, ec)) return &w;
    }
    return nullptr;
  }
  void add(const std::string& path, const std::string& branch, bool newBranch,
           const std::string& target = {}) {
    app_->gitWorktreePath = path;
    app_->gitWorktreeBranch = branch;
    app_->gitWorktreeNewBranch = newBranch;
    app_->gitWorktreeTarget = target;
    app_->createWorktree();
    host_.Drain();
  }
  void accept(const std::string& kind) {
    ASSERT_TRUE(app_->confirmOpen);
    ASSERT_EQ(app_->confirmKind, kind);
    app_->confirmAccept();
    host_.Drain();
  }
  std::string porcelain() {
    return testing::RunGit(repo_.Root(), {"worktree", "list", "--porcelain"}).Stdout;
  }
  bool currentSelected() {
    const model::WorktreeInfo* w = app_->selectedWorktree();
    return w && w->Current;
  }

  testing::TempRepo repo_;
  testing::TempDir dir_;
  std::string first_;
};

TEST_F(WorktreesRepoTest, AddOnANewBranchAndDetachedAtAStartPoint) {
  ASSERT_EQ(app_->gitWorktrees.size(), 1u);
  EXPECT_TRUE(currentSelected());

  const std::string feat = dir_.Join("feat");
  add(feat, "feat", true);
  ASSERT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  ASSERT_NE(find(feat), nullptr);
  EXPECT_EQ(find(feat)->Branch, "feat");
  EXPECT_EQ(app_->gitWorktreePath, "");
  EXPECT_TRUE(currentSelected());

  // a start point with an existing branch is refused and the form kept
  const std::string bad = dir_.Join("bad");
  add(bad, "feat", false, first_);
  EXPECT_FALSE(app_->errorMsg.empty());
  EXPECT_EQ(app_->gitWorktreePath, bad);
  EXPECT_EQ(find(bad), nullptr);

  // no branch: detached at the start point
  app_->clearError();
  const std::string old = dir_.Join("old");
  add(old, "", false, first_);
  ASSERT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  ASSERT_NE(find(old), nullptr);
  EXPECT_TRUE(find(old)->Detached);
  EXPECT_EQ(find(old)->Head, first_);
  EXPECT_EQ(app_->gitWorktreeTarget, "");

  // a folder name is literal: a trailing blank is part of it
  app_->clearError();
  const std::string blank = dir_.Join("sp ");
  add(blank, "", false, first_);
  ASSERT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  ASSERT_NE(find(blank), nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(blank));
  EXPECT_FALSE(std::filesystem::exists(dir_.Join("sp")));

  // an empty path never reaches Git
  add("", "", false);
  EXPECT_EQ(app_->errorMsg, L::ErrorsValidation());
}

TEST_F(WorktreesRepoTest, LockUnlockMoveAndRemoveOneForced) {
  const std::string wt = dir_.Join("wt");
  add(wt, "side", true);
  ASSERT_GE(select(wt), 0);

  app_->toggleWorktreeLock();
  host_.Drain();
  EXPECT_EQ(app_->toastMsg, L::WorkbenchWorktreeLockedToast());
  ASSERT_NE(find(wt), nullptr);
  EXPECT_TRUE(find(wt)->Locked);
  EXPECT_TRUE(porcelain().contains("locked " + std::string(kWorktreeLockReason)));
  EXPECT_TRUE(currentSelected());  // the reload selects the current one again

  ASSERT_GE(select(wt), 0);
  app_->toggleWorktreeLock();
  host_.Drain();
  EXPECT_EQ(app_->toastMsg, L::WorkbenchWorktreeUnlockedToast());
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
  EXPECT_EQ(app_->toastMsg, L::WorkbenchWorktreeMoved());
  EXPECT_EQ(app_->gitWorktreeMovePath, "");
  EXPECT_EQ(find(wt), nullptr);
  ASSERT_NE(find(moved), nullptr);

  // one removal is forced: local changes go with it
  { std::ofstream(moved + "/dirty.txt") << "x\n"; }
  ASSERT_GE(select(moved), 0);
  app_->requestRemoveWorktree();
  accept("remove-worktree");
  EXPECT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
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
  accept("remove-worktrees");
  EXPECT_EQ(app_->toastMsg, L::WorkbenchRemoveWorktreesDone("2"));
  EXPECT_FALSE(app_->errorMsg.empty());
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
  EXPECT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_EQ(app_->toastMsg, L::WorkbenchWorktreeRepaired(elsewhere));
  EXPECT_FALSE(app_->worktreeRepairOpen);
  EXPECT_FALSE(app_->worktreeRepairBusy);
  ASSERT_NE(find(elsewhere), nullptr);
  EXPECT_FALSE(find(elsewhere)->Stale);

  // prune the missing one
  app_->pruneWorktrees();
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_EQ(find(gonePath), nullptr);
  EXPECT_EQ(app_->gitWorktrees.size(), 2u);
}

TEST_F(WorktreesRepoTest, ALoadLandingAfterASwitchGoesToItsRepositorysMemory) {
  add(dir_.Join("wt"), "", false);
  testing::TempRepo other;
  other.CommitFile("b.txt", "b\n", "b");
  const std::string id = app_->gitRepo->ID;
  app_->reloadWorktrees();       // runs now; its completion waits
  app_->openRepo(other.Root());  // the switch comes first
  host_.Drain();
  EXPECT_EQ(app_->gitWorktrees.size(), 1u);  // the other repository's own
  bool filed = false;
  for (const auto& [key, m] : app_->repoMemory) {
    const WorktreesMemory* w = app_->repoMemory.slot<WorktreesMemory>().find(m);
    if (m.Repo.ID == id || key == id) filed = w && w->List.size() == 2;
  }
  EXPECT_TRUE(filed);
}

TEST_F(WorktreesRepoTest, EveryChangeIsDroppedForARepositoryNoLongerShown) {
  testing::TempRepo other;
  other.CommitFile("b.txt", "b\n", "b");
  model::WorktreeInfo bogus;
  bogus.Path = dir_.Join("no-such-worktree");
  bogus.Head = first_;
  const struct {
    const char* name;
    std::function<void(App&)> start;  // fails in Git
  } cases[] = {
      {"add",
       [&](App& a) {
         a.gitWorktreePath = dir_.Join("x");
         a.gitWorktreeBranch = "no-such-branch";
         a.createWorktree();
       }},
      {"move",
       [&](App& a) {
         a.gitWorktrees.push_back(bogus);
         a.gitWorktreeSelected = static_cast<int>(a.gitWorktrees.size()) - 1;
         a.gitWorktreeMovePath = dir_.Join("y");
         a.moveWorktree();
       }},
      {"lock",
       [&](App& a) {
         a.gitWorktrees.push_back(bogus);
         a.gitWorktreeSelected = static_cast<int>(a.gitWorktrees.size()) - 1;
         a.toggleWorktreeLock();
       }},
      {"remove", [&](App& a) { a.removeWorktree(bogus.Path); }},
      {"remove several",
       [&](App& a) {
         a.removeWorktrees({bogus.Path, bogus.Path + "2"});
       }},
      {"repair",
       [&](App& a) {
         a.worktreeRepairOpen = true;
         a.worktreeRepairPath = dir_.Join("no-such-folder");
         a.repairWorktree();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(repo_.Root());
    app_->clearError();
    app_->toastMsg.clear();
    c.start(*app_);
    app_->openRepo(other.Root());
    host_.Drain();
    EXPECT_EQ(app_->errorMsg, "");
    EXPECT_EQ(app_->toastMsg, "");
    EXPECT_FALSE(app_->worktreeRepairBusy);
  }
}

}  // namespace
}  // namespace larkspire::views
