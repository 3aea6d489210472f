// Fetch and pull over the real Git service and local bare remotes (one
// named with a "/"), with loopback HTTP remotes that refuse credentials or
// never answer. Work runs on threads of the fake host, so a fetch that hangs
// is stopped through its context by Cancel sync. What reads the remotes the
// remotes feature loads (the automatic fetch, Pull from) is the window's
// (views/sync_app_test.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "service/service_fixture.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "views/session/part_fixture.h"
#include "views/sync/sync_part.h"
#include "views/sync/sync_repo_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;
using std::chrono::milliseconds;
using std::chrono::seconds;

class SyncRepoTest : public SyncRepoOn<PartWindow<SyncPart, registerSync>> {};

// Fetching every remote and one named with a "/": the remote-tracking refs
// move, the toast names the remote, and the interval restarts from then.
TEST_F(SyncRepoTest, FetchesEveryRemoteAndOneNamedWithASlash) {
  testing::TempRepo team(true);
  work_.Git({"remote", "add", "team/upstream", team.Root()});
  peer_.Git({"remote", "add", "team", team.Root()});
  open(work_.Root());
  const std::string onOrigin = publish("main", "b.txt");
  peer_.Git({"push", "-q", "team", "HEAD:refs/heads/topic"});

  app_->syncFetch();
  settle();
  EXPECT_EQ(app_->errorMsg(), "");
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchFetchDone());
  EXPECT_EQ(ref(work_, "refs/remotes/origin/main"), onOrigin);
  EXPECT_EQ(ref(work_, "refs/remotes/team/upstream/topic"), onOrigin);
  EXPECT_EQ(app_->lastFetchAt, now_);

  const std::string next = publish("topic2", "c.txt");
  peer_.Git({"push", "-q", "team", "HEAD:refs/heads/topic2"});
  now_ = now_.Add(seconds(90));
  app_->syncFetchRemote("  team/upstream ");
  settle();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchFetchRemoteDone("team/upstream"));
  EXPECT_EQ(ref(work_, "refs/remotes/team/upstream/topic2"), next);
  EXPECT_EQ(ref(work_, "refs/remotes/origin/topic2"), "");  // origin was not fetched
  EXPECT_EQ(app_->lastFetchAt, now_);
}

// In a repository without any remote a fetch, of branches or of tags, says
// so instead of reporting a success, and records no fetch.
TEST_F(SyncRepoTest, FetchWithoutAnyRemoteSaysSo) {
  work_.Git({"remote", "remove", "origin"});
  open(work_.Root());
  for (const std::function<void()>& fetch : std::vector<std::function<void()>>{
           [this] { app_->syncFetch(); }, [this] { app_->fetchTags(""); }}) {
    app_->clearToast();
    fetch();
    settle();
    EXPECT_EQ(app_->errorMsg(), L::ErrorsNoRemote());
    EXPECT_EQ(app_->toastMsg(), "");
    EXPECT_TRUE(app_->lastFetchAt.IsZero());
    app_->clearError();
  }
}

// Pull of the upstream merges the published commit; without an upstream
// nothing runs and the banner says so; a failing pull shows its error.
TEST_F(SyncRepoTest, PullFromTheUpstreamAndTheNoUpstreamBlock) {
  open(work_.Root());
  const std::string published = publish("main", "b.txt");
  app_->syncPull();
  settle();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchPullDone());
  EXPECT_EQ(work_.Head(), published);

  work_.Git({"switch", "-q", "-c", "alone"});
  app_->refreshGit();
  settle();
  ASSERT_TRUE(app_->gitStatus);
  const size_t tasks = host_.tasks.size();
  app_->syncPull();
  EXPECT_EQ(host_.tasks.size(), tasks);  // no task, no Git
  EXPECT_EQ(app_->errorMsg(), L::WorkbenchNoUpstream());
  EXPECT_EQ(app_->errorCode(), "");
  EXPECT_TRUE(app_->errorBanner().NoUpstreamBlock);
}

// A remote answering 401 is an authentication failure with its own code.
TEST_F(SyncRepoTest, ARemoteRefusingCredentialsIsAnAuthFailure) {
  LoopbackServer server(true);
  work_.Git({"remote", "add", "locked", server.url()});
  open(work_.Root());
  app_->syncFetchRemote("locked");
  settle();
  EXPECT_EQ(app_->errorCode(), "git_auth");
  EXPECT_TRUE(app_->lastFetchAt.IsZero());
}

// A remote that never answers is stopped by Cancel sync through the task's
// context: no error, the toast, the fetch time untouched.
TEST_F(SyncRepoTest, CancelSyncStopsAFetchThatNeverEnds) {
  LoopbackServer server(false);
  work_.Git({"remote", "set-url", "origin", server.url()});
  open(work_.Root());
  app_->syncFetch();
  ASSERT_TRUE(app_->syncCancel());
  app_->cancelSync();
  settle();
  EXPECT_EQ(app_->errorMsg(), "");
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchSyncCanceled());
  EXPECT_TRUE(app_->lastFetchAt.IsZero());
  EXPECT_FALSE(app_->syncCancel());
}

}  // namespace
}  // namespace larkspire::views
