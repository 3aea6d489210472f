// The synchronisation's rules without Git: the wake delays of the automatic
// fetch, its interval and when it stays off, the branch names a pull takes,
// the pull-from modal's remotes and the no-upstream block.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/framework/framework_fixture.h"
#include "views/session/part_fixture.h"
#include "views/sync/sync_part.h"

namespace larkspire::views {
namespace {

// The feature's part on the session alone.
using Record = OnePart<SyncPart>;

namespace L = locales;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

TEST(AutoFetchDelay, RunsFromTheBaseAndNeverBelowASecond) {
  const base::Time t0 = base::Time::FromUnix(1'800'000'000, 0);
  struct Case {
    const char* name;
    base::Time base, now;
    milliseconds want;
  } cases[] = {
      {"no base: the whole interval", {}, t0, minutes(5)},
      {"just opened", t0, t0, minutes(5)},
      {"part gone", t0, t0.Add(seconds(290)), seconds(10)},
      {"exactly due", t0, t0.Add(minutes(5)), seconds(1)},
      {"long overdue", t0, t0.Add(minutes(50)), seconds(1)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(autoFetchDelay(minutes(5), c.base, c.now), c.want) << c.name;
  }
}

TEST(PullBranchRefusal, TakesBranchNamesOnly) {
  for (const char* ok : {"main", "feature/x", "release-1.2", "a+b", "-x"}) {
    EXPECT_EQ(pullBranchRefusal(ok), "") << ok;
  }
  for (const char* bad : {"", "   ", "main:victim", "+x:release", ":gone", "+main", "ma in",
                          "main\t", "main\nx", "a\x1b[2J", "x\x7f"}) {
    EXPECT_NE(pullBranchRefusal(bad), "") << bad;
  }
}

class SyncAppTest : public ::testing::Test {
 protected:
  void SetUp() override { app_ = newOnePart(&host_, registerSync); }
  void show(std::vector<std::string> remotes, std::string upstream = "",
            std::string branch = "main") {
    model::Repo repo;
    repo.ID = repo.Root = "/r";
    app_->gitRepo = repo;
    app_->gitRemotes.clear();
    for (auto& r : remotes) {
      model::Remote remote;
      remote.Name = r;
      app_->gitRemotes.push_back(remote);
    }
    model::Worktree st;
    st.Branch = std::move(branch);
    st.Upstream = std::move(upstream);
    app_->gitStatus = st;
  }
  FakeHost host_;
  std::unique_ptr<Record> app_;
};

TEST_F(SyncAppTest, IntervalFromTheWindowElseTheSettings) {
  EXPECT_EQ(app_->autoFetchInterval(), milliseconds(0));
  FrameworkFixture::settings(*app_).Git.AutoFetchMinutes = 5;
  EXPECT_EQ(app_->autoFetchInterval(), minutes(5));
  app_->gitAutoFetchMinutes = 2;
  EXPECT_EQ(app_->autoFetchInterval(), minutes(2));
}

// Off: no fetch and no wake, whatever else holds.
TEST_F(SyncAppTest, AnIntervalOfZeroStartsNothing) {
  show({"origin"});
  app_->repoOpenedAt = base::Time::FromUnix(1, 0);
  app_->maybeAutoFetch();
  app_->startAutoFetchWake();
  EXPECT_TRUE(host_.tasks.empty());
  EXPECT_FALSE(app_->autoFetchWakeArmed);
}

TEST_F(SyncAppTest, NoUpstreamBlocksThePullBeforeAnyTask) {
  show({"origin"});
  app_->ShowError("an older banner");
  app_->syncPull();
  EXPECT_TRUE(host_.tasks.empty());
  EXPECT_EQ(app_->errorMsg(), L::WorkbenchNoUpstream());
  EXPECT_TRUE(app_->errorBanner().NoUpstreamBlock);
}

// The modal's remotes follow the list: a remote gone is replaced by the
// first one; none left closes the modal.
TEST_F(SyncAppTest, PullFromFollowsTheRemotesList) {
  show({}, "", "main");
  app_->openPullFrom();
  EXPECT_FALSE(app_->pullFromOpen);  // needs a remote

  show({"upstream", "origin"}, "origin/feature", "feature");
  app_->openPullFrom();
  EXPECT_TRUE(app_->pullFromOpen);
  EXPECT_EQ(app_->pullFromRemote, "origin");
  EXPECT_EQ(app_->pullFromBranch, "feature");

  app_->gitRemotes.erase(app_->gitRemotes.begin() + 1);
  EXPECT_EQ(app_->pullFromRemotes(), std::vector<std::string>{"upstream"});
  EXPECT_EQ(app_->pullFromRemote, "upstream");
  app_->gitRemotes.clear();
  EXPECT_TRUE(app_->pullFromRemotes().empty());
  EXPECT_FALSE(app_->pullFromOpen);
}

}  // namespace
}  // namespace larkspire::views
