// The worktrees dialog in the whole window: a load and every change landing
// after a repository switch go to that repository's memory.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/git_app_fixture.h"
#include "views/test_fakes.h"
#include "views/worktrees/worktrees_memory.h"
#include "views/worktrees/worktrees_repo_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class WorktreesRepoWindowTest : public WorktreesRepoTestOn<GitAppTest> {};

TEST_F(WorktreesRepoWindowTest, ALoadLandingAfterASwitchGoesToItsRepositorysMemory) {
  // Brings this repository to two worktrees while the other has one, so the sizes tell whose list
  // ended up where.
  add(dir_.Join("wt"), "", false);
  testing::TempRepo other;
  other.CommitFile("b.txt", "b\n", "b");
  // Copied before the switch, after which gitRepo describes the other repository.
  const std::string id = app_->gitRepo->ID;
  app_->reloadWorktrees();       // runs now; its completion waits
  app_->openRepo(other.Root());  // the switch comes first
  host_.Drain();
  EXPECT_EQ(app_->gitWorktrees.size(), 1u);  // the other repository's own
  bool filed = false;
  for (const auto& [key, m] : app_->repoMemory) {
    const WorktreesMemory* w = app_->repoMemory.slot<WorktreesMemory>().find(m);
    // The entry is recognised by its repository's ID or by its key. Its slot may hold no worktree
    // list, hence the null check before the size.
    if (m.Repo.ID == id || key == id) filed = w && w->List.size() == 2;
  }
  EXPECT_TRUE(filed);
}

// Each change is started, then overtaken by a switch before its completion runs. Since each is
// built to fail in Git, a completion that was not dropped would show its error over the wrong
// repository.
TEST_F(WorktreesRepoWindowTest, EveryChangeIsDroppedForARepositoryNoLongerShown) {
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
         // The last position in the list is also the last filtered row as long as the search text
         // is empty.
         a.gitWorktreeSelected = static_cast<int>(a.gitWorktrees.size()) - 1;
         a.gitWorktreeMovePath = dir_.Join("y");
         a.moveWorktree();
       }},
      {"lock",
       [&](App& a) {
         a.gitWorktrees.push_back(bogus);
         a.gitWorktreeSelected = static_cast<int>(a.gitWorktrees.size()) - 1;
         // bogus is not marked as locked, so the toggle asks for a lock.
         a.toggleWorktreeLock();
       }},
      {"remove", [&](App& a) { a.removeWorktree(bogus.Path); }},
      {"remove several",
       [&](App& a) {
         a.removeWorktrees({bogus.Path, bogus.Path + "2"});
       }},
      {"repair",
       [&](App& a) {
         // Sets the open flag directly, since openWorktreeRepair would need a stale row selected.
         a.worktreeRepairOpen = true;
         a.worktreeRepairPath = dir_.Join("no-such-folder");
         a.repairWorktree();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case ended on the other repository, so return to this one and clear its
    // messages; whatever shows at the end then belongs to this case.
    open(repo_.Root());
    app_->clearError();
    app_->clearToast();
    c.start(*app_);
    // Switching before the drain is what makes the completion late; draining first would let it
    // land in the repository still shown.
    app_->openRepo(other.Root());
    host_.Drain();
    EXPECT_EQ(app_->errorMsg(), "");
    EXPECT_EQ(app_->toastMsg(), "");
    // Starting a repair raises this flag. It must be down again even though the repair's result is
    // dropped, or the next repository would inherit a busy dialog.
    EXPECT_FALSE(app_->worktreeRepairBusy);
  }
}

}  // namespace
}  // namespace larkspire::views
