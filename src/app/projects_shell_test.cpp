// The shell's half of the repository catalogue: restore before the first
// window, snapshots handed to the main thread, older ones dropped, every
// window given the latest.

#include <gtest/gtest.h>

#include <map>

#include "app/shell_app.h"
#include "app/shell_fixture.h"
#include "testing/temp_repo.h"
#include "views/app.h"

namespace larkspire::app {
namespace {

class ShellProjectsTest : public ::testing::Test, public ShellHarness {
 protected:
  void SetUp() override { Start(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
  void TearDown() override { Stop(); }

  static model::ProjectSnapshot snapshot(uint64_t version, std::string root) {
    model::ProjectSnapshot s;
    s.Version = version;
    s.Roots = {std::move(root)};
    return s;
  }

  // Runs what reached the main thread until pred holds (each wait bounded).
  bool RunUntil(const std::function<bool()>& pred) {
    while (!pred()) {
      if (!exec->RunNext()) return false;
    }
    return true;
  }
};

TEST_F(ShellProjectsTest, WindowsTakeNewerSnapshotsAndOlderOnesAreDropped) {
  shell->startProjects();
  EXPECT_EQ(shell->projSnap.Version, 1u);  // restored before any window
  auto a = shell->newSession({}, true);
  auto b = shell->newSession({}, false);
  ASSERT_TRUE(a && b);
  std::map<const Session*, uint64_t> taken;  // the snapshots each window took so far
  for (const auto& s : {a, b}) {
    EXPECT_EQ(s->views->projSnap().Version, 1u);
    taken[s.get()] = s->views->projSnapRevision();
  }
  int updates = backend->opened[0]->updates;

  shell->applyProjectSnapshot(snapshot(5, "/five"));
  for (const auto& s : {a, b}) {
    EXPECT_EQ(s->views->projSnap().Version, 5u);
    EXPECT_EQ(s->views->projSnap().Roots, (std::vector<std::string>{"/five"}));
    EXPECT_GT(s->views->projSnapRevision(), taken[s.get()]);  // the rail rebuilds its rows
  }
  EXPECT_GT(backend->opened[0]->updates, updates);

  const uint64_t aTaken = a->views->projSnapRevision();
  shell->applyProjectSnapshot(snapshot(3, "/three"));
  EXPECT_EQ(a->views->projSnap().Version, 5u);
  EXPECT_EQ(a->views->projSnap().Roots, (std::vector<std::string>{"/five"}));
  EXPECT_EQ(a->views->projSnapRevision(), aTaken);

  // A window opened later starts with the latest.
  auto c = shell->newSession({}, false);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->views->projSnap().Version, 5u);
  EXPECT_GT(c->views->projSnapRevision(), 0u);
  EXPECT_EQ(c->views->services().Projects, shell->services->Projects);
}

TEST_F(ShellProjectsTest, CatalogueChangesReachEveryWindowOnTheMainThread) {
  shell->startProjects();
  auto a = shell->newSession({}, true);
  auto b = shell->newSession({}, false);
  ASSERT_TRUE(a && b);
  testing::TempDir root;
  shell->services->Projects->AddRoot(root.Path());
  auto hasRoot = [&](const std::shared_ptr<Session>& s) {
    const auto& roots = s->views->projSnap().Roots;
    return std::find(roots.begin(), roots.end(), root.Path()) != roots.end() &&
           !s->views->projSnap().Scanning;
  };
  ASSERT_TRUE(RunUntil([&] { return hasRoot(a) && hasRoot(b); }));
  EXPECT_EQ(a->views->projSnap().Version, b->views->projSnap().Version);
  EXPECT_EQ(shell->projSnap.Version, a->views->projSnap().Version);
}

TEST_F(ShellProjectsTest, ShutdownClosesTheCatalogue) {
  shell->startProjects();
  ASSERT_TRUE(shell->newSession({}, true));
  auto projects = shell->services->Projects;
  uint64_t v = projects->Snapshot().Version;
  shell->cleanup();
  testing::TempDir root;
  projects->AddRoot(root.Path());
  EXPECT_EQ(projects->Restore().Version, v);
  EXPECT_EQ(projects->Snapshot().Version, v);
}

}  // namespace
}  // namespace larkspire::app
