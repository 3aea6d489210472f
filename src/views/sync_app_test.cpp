// Fetch and pull in the whole window, over the remotes the remotes feature
// loads: the automatic fetch's wakes, the Pull from modal, a fetch or a
// failing pull landing after a repository switch, and a fetch of tags and a
// prune as the Tags dialog shows them.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "service/service_fixture.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "views/git_app_fixture.h"
#include "views/sync/sync_repo_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;

using std::chrono::milliseconds;
using std::chrono::seconds;

class SyncRepoWindowTest : public SyncRepoOn<WholeWindow> {};

std::vector<milliseconds> repeat(int n, milliseconds d) {
  return std::vector<milliseconds>(static_cast<size_t>(n), d);
}

// A fetch that ends after another repository became current sets nothing
// of that one: neither its fetch time nor its toast.
TEST_F(SyncRepoWindowTest, AFetchLandingAfterASwitchLeavesTheShownRepository) {
  testing::TempRepo other;
  other.CommitFile("o.txt", "o\n", "other");
  open(other.Root());
  open(work_.Root());
  const std::string workID = app_->gitRepo->ID;
  publish("main", "b.txt");
  app_->clearToast();
  app_->syncFetch();
  app_->openRepo(other.Root());  // served from memory: shown at once
  ASSERT_NE(app_->gitRepo->ID, workID);
  settle();
  EXPECT_TRUE(app_->lastFetchAt.IsZero());
  EXPECT_NE(app_->toastMsg(), L::WorkbenchFetchDone());
  EXPECT_FALSE(app_->autoFetchInflight);
}

// The fetch time belongs to its repository: another one shown afterwards
// says nothing of it, and the way back shows it again.
TEST_F(SyncRepoWindowTest, TheFetchTimeGoesAndComesBackWithItsRepository) {
  testing::TempRepo other;
  other.CommitFile("o.txt", "o\n", "other");
  const base::Time before = base::Time::Now();
  open(work_.Root());
  const base::Time opened = app_->repoOpenedAt;
  EXPECT_GE(opened, before) << "a finished open is current from then";
  publish("main", "b.txt");
  app_->syncFetch();
  settle();
  const base::Time fetched = app_->lastFetchAt;
  ASSERT_FALSE(fetched.IsZero());
  open(other.Root());
  EXPECT_TRUE(app_->lastFetchAt.IsZero());
  EXPECT_GE(app_->repoOpenedAt, opened) << "the new one from its own open";
  open(work_.Root());  // served from memory
  EXPECT_EQ(app_->lastFetchAt, fetched);
  EXPECT_EQ(app_->repoOpenedAt, opened);
  open(other.Root());
  EXPECT_TRUE(app_->lastFetchAt.IsZero());
}

// A pull that fails after another repository became current leaves that
// one's banner.
TEST_F(SyncRepoWindowTest, APullFailingAfterASwitchLeavesTheShownBanner) {
  testing::TempRepo other;
  other.CommitFile("o.txt", "o\n", "other");
  open(other.Root());
  open(work_.Root());
  const std::string workID = app_->gitRepo->ID;
  work_.Git({"remote", "set-url", "origin", scratch_.Join("gone.git")});
  app_->syncPull();
  app_->openRepo(other.Root());  // served from memory: shown at once
  ASSERT_NE(app_->gitRepo->ID, workID);
  settle();
  EXPECT_EQ(app_->errorMsg(), "");
  EXPECT_FALSE(app_->errorBanner().NoUpstreamBlock);
}

// Without a remote no fetch and no wake; once a remote is listed the next
// frame plans one.
TEST_F(SyncRepoWindowTest, ARepositoryWithoutRemotesPlansNoWake) {
  testing::TempRepo lonely;
  lonely.CommitFile("a.txt", "a\n", "first");
  open(lonely.Root());
  app_->gitAutoFetchMinutes = 5;  // the working copy an open refills
  now_ = now_.Add(std::chrono::minutes(10));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(frame());
  EXPECT_EQ(waitCount(), 0u);
  EXPECT_TRUE(tasksNamed("git.fetch").empty());

  lonely.Git({"remote", "add", "origin", origin_.Root()});
  app_->reloadRemotes();
  settle();
  EXPECT_TRUE(frame());  // the interval passed long ago
  settle();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchFetchDone());
}

// Tags and pruning: the tag arrives, the stale remote-tracking branch goes.
TEST_F(SyncRepoWindowTest, FetchTagsAndPruneARemote) {
  peer_.Git({"push", "-q", "origin", "HEAD:refs/heads/old"});
  work_.Git({"fetch", "-q", "origin"});
  peer_.Git({"push", "-q", "origin", "--delete", "old"});
  peer_.Git({"tag", "v1"});
  peer_.Git({"push", "-q", "origin", "v1"});
  open(work_.Root());
  app_->openTags();
  settle();
  ASSERT_TRUE(app_->gitTags.empty());
  app_->fetchTags("");
  settle();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchFetchTagsDone());
  EXPECT_NE(ref(work_, "refs/tags/v1"), "");
  // The open tag list shows the fetched tag.
  ASSERT_EQ(app_->gitTags.size(), 1u);
  EXPECT_EQ(app_->gitTags[0].Name, "v1");
  app_->pruneRemoteNamed(" origin ");
  settle();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchRemotePruned("origin"));
  EXPECT_EQ(ref(work_, "refs/remotes/origin/old"), "");
}

// An automatic fetch stopped by Cancel sync is no failure to the user, and
// the next attempt waits the whole interval.
TEST_F(SyncRepoWindowTest, ACancelledAutomaticFetchWaitsTheWholeInterval) {
  LoopbackServer server(false);
  work_.Git({"remote", "set-url", "origin", server.url()});
  open(work_.Root());
  app_->gitAutoFetchMinutes = 1;  // the working copy an open refills
  app_->repoOpenedAt = now_.Add(seconds(-60));
  ASSERT_TRUE(frame());
  app_->cancelSync();
  settle();
  EXPECT_EQ(app_->errorMsg(), "");
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchSyncCanceled());
  EXPECT_TRUE(app_->lastFetchAt.IsZero());
  EXPECT_EQ(wakesUntilFetch(), repeat(2, seconds(30)));
  app_->cancelSync();
  settle();
}

// A failed automatic fetch shows its error and leaves the fetch time; the
// next attempt waits the whole interval, not a second.
TEST_F(SyncRepoWindowTest, AFailedAutomaticFetchWaitsTheWholeInterval) {
  work_.Git({"remote", "set-url", "origin", scratch_.Join("gone.git")});
  open(work_.Root());
  app_->gitAutoFetchMinutes = 2;  // the working copy an open refills
  app_->repoOpenedAt = now_.Add(seconds(-120));
  ASSERT_TRUE(frame());
  settle();
  EXPECT_NE(app_->errorMsg(), "");
  EXPECT_TRUE(app_->lastFetchAt.IsZero());
  EXPECT_EQ(wakesUntilFetch(), repeat(4, seconds(30)));
  settle();
}

// The automatic fetch on a fake clock: wakes of 30 s until less remains,
// one wake of the rest, then the fetch of every remote; the next interval
// runs from that fetch.
TEST_F(SyncRepoWindowTest, AutomaticFetchWakesEvery30SecondsThenFetches) {
  open(work_.Root());
  app_->gitAutoFetchMinutes = 5;  // the working copy an open refills
  app_->repoOpenedAt = now_.Add(seconds(-10));
  const std::string published = publish("main", "b.txt");
  std::vector<milliseconds> want = repeat(9, seconds(30));
  want.push_back(seconds(20));
  EXPECT_EQ(wakesUntilFetch(), want);
  EXPECT_TRUE(tasksNamed("git.fetch").size() == 1);
  settle();
  EXPECT_FALSE(app_->autoFetchInflight);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchFetchDone());
  EXPECT_EQ(app_->lastFetchAt, now_);
  EXPECT_EQ(ref(work_, "refs/remotes/origin/main"), published);
  EXPECT_EQ(wakesUntilFetch(), repeat(10, seconds(30)));
  settle();
}

// The modal opens on the upstream's remote and branch, also when the remote
// itself holds a "/"; it pulls the typed branch of the chosen remote.
TEST_F(SyncRepoWindowTest, PullFromModalOpensOnTheUpstreamAndPullsTheChosenBranch) {
  testing::TempRepo team(true);
  peer_.Git({"remote", "add", "team", team.Root()});
  peer_.Git({"push", "-q", "team", "HEAD:refs/heads/feature"});
  work_.Git({"remote", "add", "team/upstream", team.Root()});
  work_.Git({"fetch", "-q", "team/upstream"});
  work_.Git({"switch", "-q", "-c", "feature", "--track", "team/upstream/feature"});
  open(work_.Root());
  ASSERT_EQ(app_->gitRemotes.size(), 2u);

  app_->openPullFrom();
  EXPECT_TRUE(app_->pullFromOpen);
  EXPECT_EQ(app_->pullFromRemote, "team/upstream");
  EXPECT_EQ(app_->pullFromBranch, "feature");

  const std::string published = peer_.CommitFile("t.txt", "t\n", "team change");
  peer_.Git({"push", "-q", "team", "HEAD:refs/heads/feature"});
  app_->pullFromBranch = " feature ";
  app_->runPullFrom();
  EXPECT_TRUE(app_->pullFromBusy);
  settle();
  EXPECT_FALSE(app_->pullFromBusy);
  EXPECT_FALSE(app_->pullFromOpen);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchPullFromDone("team/upstream/feature"));
  EXPECT_EQ(work_.Head(), published);

  // Without an upstream: the first remote and the current branch.
  work_.Git({"switch", "-q", "-c", "solo"});
  app_->refreshGit();
  settle();
  app_->openPullFrom();
  EXPECT_EQ(app_->pullFromRemote, app_->gitRemotes.front().Name);
  EXPECT_EQ(app_->pullFromBranch, "solo");
}

// What is typed as the branch is a branch name: refspecs that would create,
// move or rewind a local branch, blanks, control characters and option-like
// names never reach Git, and no ref moves.
TEST_F(SyncRepoWindowTest, PullFromRefusesAnythingButABranchName) {
  work_.Git({"branch", "release"});
  peer_.Git({"push", "-q", "origin", "HEAD:refs/heads/x"});
  open(work_.Root());
  const std::string release = ref(work_, "refs/heads/release");
  const std::string head = work_.Head();
  app_->openPullFrom();
  auto pulls = [&] {
    auto records = svc_.git->Output(base::Context::Background(), app_->gitRepo->ID, 0);
    return std::ranges::count_if(*records, [](const model::CommandRecord& r) {
      return !r.Args.empty() && r.Args[0] == "pull";
    });
  };
  // The view refuses all but the option-like name, which the service
  // refuses; either refusal stays in the banner.
  struct Case {
    std::string branch;
    bool reachesService = false;
    std::string remote = "origin";
  } cases[] = {{"main:victim"},   {"+x:release"},  {"   "},     {"-x", true},
               {"ma in"},         {"main\x1b[2J"}, {"main\nx"}, {"--upload-pack=touch x"},
               {"x", false, "  "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.branch);
    app_->clearError();
    const size_t tasks = host_.tasks.size();
    app_->pullFromRemote = c.remote;
    app_->pullFromBranch = c.branch;
    app_->runPullFrom();
    EXPECT_EQ(host_.tasks.size() > tasks, c.reachesService);
    settle();
    EXPECT_EQ(app_->errorCode(), "validation");
    EXPECT_FALSE(app_->pullFromBusy);
    EXPECT_TRUE(app_->pullFromOpen);
  }
  EXPECT_EQ(pulls(), 0);
  EXPECT_EQ(ref(work_, "refs/heads/victim"), "");
  EXPECT_EQ(ref(work_, "refs/heads/release"), release);
  EXPECT_EQ(work_.Head(), head);
}

}  // namespace
}  // namespace larkspire::views
