// The repository-change hook end to end: the real Git service watches a real
// repository, its watcher thread calls the hook the window registered, and
// the window refreshes on its own thread only for the repository it shows.

#include <gtest/gtest.h>

#include <algorithm>

#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/wait.h"
#include "views/framework/test_fakes.h"

namespace larkspire::views {
namespace {

TEST(RepoChangeHook, TheWatcherRefreshesOnlyTheShownRepositoryOnTheMainThread) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "base");
  service::TestService svc = service::NewTestService(nullptr, nullptr, {});
  auto git = svc.git;
  FakeHost host;
  service::Services services;
  services.Git = git;
  auto app = newTestApp(&host, config::Default(), services);
  // A refresh starts a status read: a "git.status" task of the host.
  auto reads = [&] { return std::count(host.tasks.begin(), host.tasks.end(), "git.status"); };

  git->Activate(repo.Root());
  ASSERT_OK_AND_ASSIGN(auto opened, git->Open(base::Context::Background(), repo.Root()));
  ASSERT_TRUE(svc.repos().settledWatch()) << "the repository is watched";
  model::Repo elsewhere;
  elsewhere.ID = elsewhere.Root = repo.Root() + "-other";

  // Refusing cases first: a late notification of an earlier write then meets
  // a state that refuses it too.
  struct Case {
    const char* name;
    model::Repo shown;
    bool opening;
    bool refreshes;
  } cases[] = {
      {"another repository (another tab)", elsewhere, false, false},
      {"while opening", opened, true, false},
      {"the shown repository", opened, false, true},
  };
  int write = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app->gitRepo = c.shown;
    app->gitOpening = c.opening;
    const auto before = reads();
    repo.Write("a.txt", "change " + std::to_string(++write) + "\n");
    ASSERT_TRUE(::larkspire::testing::WaitUntil([&] { return host.Posted() > 0; }))
        << "the watcher never reached the window";
    EXPECT_EQ(reads(), before) << "the watcher's thread only posts";
    host.Drain();
    EXPECT_EQ(reads() > before, c.refreshes);
  }
}

}  // namespace
}  // namespace larkspire::views
