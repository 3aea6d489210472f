// The git processes one user action starts, counted end to end: the window
// over the real Git service, its watcher running, every git process logged
// through a wrapper. Each action reads what the screens shown need once: no
// command line twice, no second round when the watcher reports the program's
// own write back, while an outside write right after ours is still seen.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "service/service_fixture.h"
#include "testing/git_command_log.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "testing/wait.h"
#include "views/framework/reads_count_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

class ReadsPerActionTest : public ::testing::Test {
 protected:
  ReadsPerActionTest() : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()) {
    seedBranchesAndRemote(repo_, remote_);

    svc_ = service::NewTestService(nullptr, nullptr, {});
    service::Services services;
    services.Git = svc_.git;
    app_ = newTestApp(&host_, config::Default(), services);
    host_.Drain();
  }

  ~ReadsPerActionTest() override { app_.reset(); }

  // Opens the repository with the History tab shown.
  void open() {
    app_->openRepo(repo_.Root());
    settle();
    app_->showWorkbenchTab(WorkbenchTab::History);
    settle();
  }

  void readAll(uint64_t treeEvents, bool idle) {
    readAllEvents(svc_.repos(), repo_, treeEvents, idle);
  }

  // An action's work has run (the fake host runs it at once): the watcher
  // reads its writes, as it does long before the completion reaches the
  // window's thread; then the completion and everything the watcher tells
  // run, until nothing more comes.
  void settle(uint64_t treeEvents = 0) {
    readAll(treeEvents, false);
    for (int round = 0; round < 10; ++round) {
      host_.Drain();
      readAll(treeEvents, true);
      if (host_.Posted() == 0) return;
    }
    FAIL() << "the window kept being told of changes";
  }

  // The commands logged since from: none twice, one History walk, at most
  // most of them.
  void expectEachReadOnce(size_t from, size_t most) {
    const auto ran = log_.since(from);
    EXPECT_EQ(repeatedLines(ran), std::vector<std::string>{}) << joinedLines(ran);
    EXPECT_EQ(historyWalks(ran), 1u) << joinedLines(ran);
    EXPECT_LE(ran.size(), most) << joinedLines(ran);
  }

  uint64_t treeEvents() { return treeEventsRead(svc_.repos()); }

  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  testing::GitCommandLog log_;
  testing::TempRepo remote_{true};
  testing::TempRepo repo_;
  service::TestService svc_;
  FakeHost host_;
  std::unique_ptr<App> app_;
};

// What the open needs: finding the repository (4), the status, the History
// list, the settings (1), the branches with the upstream's counts (2), the
// stashes, remotes and worktrees, and the first commit's detail (2).
TEST_F(ReadsPerActionTest, StartReadsEachOnce) {
  const size_t from = log_.count();
  open();
  expectEachReadOnce(from, 14);
}

TEST_F(ReadsPerActionTest, SwitchReadsEachOnce) {
  open();
  const size_t from = log_.count();
  const uint64_t tree = treeEvents();
  app_->switchBranch("other");
  settle(tree + 1);
  ASSERT_EQ(app_->gitStatus->Branch, "other");
  // The switch, the status, the History list, the branches and the
  // upstream's counts.
  expectEachReadOnce(from, 5);
}

TEST_F(ReadsPerActionTest, FetchReadsEachOnce) {
  open();
  const size_t from = log_.count();
  app_->syncFetch();
  settle();
  ASSERT_EQ(app_->gitStatus->Behind, 1);
  // The remotes and the fetch, then the status, the History list, the
  // branches and the upstream's counts.
  expectEachReadOnce(from, 6);
}

// Another program writes right after the switch was told, while the
// watcher's report of the switch is still due: what the other program
// wrote is read, though the report holds the switch's own events too.
TEST_F(ReadsPerActionTest, AnOutsideWriteRightAfterOursIsStillSeen) {
  open();
  app_->selectWorkbenchTab(WorkbenchTab::Branches);  // the Branches pane lists the branches
  const uint64_t tree = treeEvents();
  app_->switchBranch("other");
  readAll(tree + 1, false);
  host_.Drain();
  // Well inside the 300 ms the report of the switch waits for: one report
  // holds both (on a machine slow enough to split them, the second report
  // is all the outside write's; either way it must be read).
  repo_.Write("outside.txt", "x\n");
  repo_.Git({"branch", "outside"});
  settle(tree + 2);

  ASSERT_TRUE(app_->gitStatus);
  EXPECT_EQ(app_->gitStatus->Branch, "other");
  EXPECT_TRUE(std::ranges::any_of(app_->gitStatus->Changes, [](const model::Change& c) {
    return c.Path == "outside.txt";
  })) << "the new file is listed";
  EXPECT_TRUE(std::ranges::any_of(app_->gitBranches, [](const model::Branch& b) {
    return b.Name == "outside";
  })) << "the new branch is listed";
}

}  // namespace
}  // namespace larkspire::views
