// The LFS panel's rules without Git: only the newest locks load lands and
// ends the busy flag, what each outcome leaves in the locks section, a
// switch dropping a load still running, and the owner line.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "service/api/lfs_api.h"
#include "views/framework/format.h"
#include "views/lfs/lfs_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

model::LFSLock lockAt(std::string path, std::string owner, bool mine) {
  model::LFSLock l;
  l.ID = "id-" + path;
  l.Path = std::move(path);
  l.Owner = std::move(owner);
  l.Mine = mine;
  return l;
}

// The LFS role without a server: each locks load answers the next of
// answers (the last one again once they run out, none when there are
// none); the rest is refused.
class ScriptedLocks : public service::LFSAPI {
 public:
  std::vector<base::Result<std::vector<model::LFSLock>>> answers;

  base::Result<std::vector<model::LFSLock>> LFSLocks(const base::Context&,
                                                     std::string_view) override {
    if (answers.empty()) return std::vector<model::LFSLock>{};
    return answers[std::min(loads_++, answers.size() - 1)];
  }
  base::Result<model::LFSHealth> LFSHealth(const base::Context&, std::string_view) override {
    return std::unexpected(refused());
  }
  base::Err LFSPull(const base::Context&, std::string_view) override { return refused(); }
  base::Result<std::vector<std::string>> LFSPatterns(const base::Context&,
                                                     std::string_view) override {
    return std::vector<std::string>{};
  }
  base::Err TrackLFS(const base::Context&, std::string_view, std::string_view) override {
    return refused();
  }
  base::Err UntrackLFS(const base::Context&, std::string_view, std::string_view) override {
    return refused();
  }
  base::Result<model::LFSLock> LockLFS(const base::Context&, std::string_view,
                                       std::string_view) override {
    return std::unexpected(refused());
  }
  base::Err UnlockLFS(const base::Context&, std::string_view, std::string_view, bool) override {
    return refused();
  }

 private:
  static base::Err refused() {
    return apperr::New(apperr::codes::Internal, "git.lfs", "not part of this stand-in");
  }
  size_t loads_ = 0;
};

class LFSAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service::Services services;
    services.SetRole<service::LFSAPI>(locks_);
    app_ = newOnePart(&host_, registerLFS, config::Default(), services);
    host_.Drain();
    model::Repo repo;
    repo.ID = "r1";
    repo.Root = "/r1";
    app_->gitRepo = repo;
  }
  // The section as a load left it: what failed loads and cancellations keep.
  void shownBefore(const model::LFSLock& old) {
    app_->lfsLocks = {old};
    app_->lfsLocksUnsupported = true;
    app_->lfsLocksError = "was";
  }
  FakeHost host_;  // runs each load's work at once, its completion at Drain or RunOne
  std::shared_ptr<ScriptedLocks> locks_ = std::make_shared<ScriptedLocks>();
  std::unique_ptr<OnePart<LFSPart>> app_;
};

TEST_F(LFSAppTest, WhatALocksLoadLeavesInTheSection) {
  const model::LFSLock old = lockAt("old.psd", "Ada", true);
  const model::LFSLock fresh = lockAt("new.psd", "Bob", false);
  const struct {
    const char* name;
    apperr::Code code;  // empty: success
    std::vector<model::LFSLock> wantLocks;
    bool wantUnsupported;
    std::string wantError;
  } cases[] = {
      {"succeeds", {}, {fresh}, false, ""},
      {"cancelled", apperr::codes::Cancelled, {old}, true, "was"},
      {"unsupported", apperr::codes::GitLFSUnsupported, {}, true, L::ErrorsGitLFSUnsupported()},
      {"fails otherwise",
       apperr::codes::GitAuth,
       {},
       false,
       errorText(apperr::New(apperr::codes::GitAuth, "git.lfs.locks", "x"))},
  };
  for (const auto& c : cases) {
    shownBefore(old);
    app_->lfsLocksBusy = true;
    base::Result<std::vector<model::LFSLock>> got = std::vector<model::LFSLock>{fresh};
    if (!c.code.empty()) got = std::unexpected(apperr::New(c.code, "git.lfs.locks", "x"));
    app_->lfsLocksLoaded(std::move(got));
    EXPECT_FALSE(app_->lfsLocksBusy) << c.name;
    EXPECT_EQ(app_->lfsLocks, c.wantLocks) << c.name;
    EXPECT_EQ(app_->lfsLocksUnsupported, c.wantUnsupported) << c.name;
    EXPECT_EQ(app_->lfsLocksError, c.wantError) << c.name;
  }
}

TEST_F(LFSAppTest, OnlyTheNewestLocksLoadLandsAndEndsBusy) {
  const model::LFSLock old = lockAt("old.psd", "Ada", true);
  const model::LFSLock replaced = lockAt("replaced.psd", "Ada", true);
  const model::LFSLock fresh = lockAt("new.psd", "Bob", false);
  locks_->answers = {std::vector<model::LFSLock>{replaced}, std::vector<model::LFSLock>{fresh}};
  shownBefore(old);
  app_->loadLFSLocks();
  app_->loadLFSLocks();
  // The replaced load ends first: it neither lands nor frees the busy flag.
  ASSERT_TRUE(host_.RunOne());
  EXPECT_TRUE(app_->lfsLocksBusy);
  EXPECT_TRUE(app_->lfsLocksLoad.running());
  EXPECT_EQ(app_->lfsLocks, (std::vector<model::LFSLock>{old}));
  ASSERT_TRUE(host_.RunOne());
  EXPECT_FALSE(app_->lfsLocksBusy);
  EXPECT_FALSE(app_->lfsLocksLoad.running());
  EXPECT_EQ(app_->lfsLocks, (std::vector<model::LFSLock>{fresh}));
  EXPECT_TRUE(app_->lfsLocksError.empty());

  // The newest load of a repository no longer shown changes nothing.
  locks_->answers = {std::vector<model::LFSLock>{replaced}};
  app_->loadLFSLocks();
  app_->gitRepo->ID = "r0";
  host_.Drain();
  EXPECT_EQ(app_->lfsLocks, (std::vector<model::LFSLock>{fresh}));
  EXPECT_TRUE(app_->lfsLocksBusy);
}

TEST_F(LFSAppTest, ASwitchCancelsTheLoadAndItsLateCompletionTouchesNothing) {
  const model::LFSLock gone = lockAt("gone.psd", "Ada", true);
  const model::LFSLock fresh = lockAt("new.psd", "Bob", false);
  locks_->answers = {std::vector<model::LFSLock>{gone}, std::vector<model::LFSLock>{fresh}};
  app_->lfsPanelOpen = true;
  app_->loadLFSLocks();
  app_->lfsLockInput = "a.psd";
  app_->lfsPatterns = {"*.psd"};
  app_->repoEvents.publishClosed();
  EXPECT_FALSE(app_->lfsPanelOpen);
  EXPECT_FALSE(app_->lfsLocksBusy);
  EXPECT_FALSE(app_->lfsLocksLoad.running());
  EXPECT_TRUE(app_->lfsLockInput.empty());
  EXPECT_TRUE(app_->lfsPatterns.empty());
  // The same repository opened again starts a load of its own meanwhile;
  // the load of before ends first and changes nothing.
  app_->loadLFSLocks();
  ASSERT_TRUE(host_.RunOne());
  EXPECT_TRUE(app_->lfsLocksBusy);
  EXPECT_TRUE(app_->lfsLocks.empty());
  host_.Drain();
  EXPECT_FALSE(app_->lfsLocksBusy);
  EXPECT_EQ(app_->lfsLocks, (std::vector<model::LFSLock>{fresh}));
}

TEST(LFSOwnerLine, TrimmedOwnerOrUnknownAndTheAge) {
  const base::Time now = base::Time::Now();
  const struct {
    const char* owner;
    bool zeroTime;
    std::string want;
  } cases[] = {
      {"  Ada  ", false, L::WorkbenchLFSLockOwnerLine("Ada", formatRelativeTime(now, now))},
      {"", false,
       L::WorkbenchLFSLockOwnerLine(L::WorkbenchLFSLockUnknownOwner(),
                                    formatRelativeTime(now, now))},
      {" \t", true,
       L::WorkbenchLFSLockOwnerLine(L::WorkbenchLFSLockUnknownOwner(),
                                    formatRelativeTime(base::Time(), now))},
  };
  for (const auto& c : cases) {
    model::LFSLock l = lockAt("a", c.owner, false);
    if (!c.zeroTime) l.LockedAt = now;
    EXPECT_EQ(lfsLockOwnerLine(l, now), c.want) << '"' << c.owner << '"';
  }
}

}  // namespace
}  // namespace larkspire::views
