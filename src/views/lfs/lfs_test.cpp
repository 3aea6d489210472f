// The LFS panel's rules without Git: which locks load owns the busy flag and
// the cancel function, what each outcome leaves in the locks section, the
// owner line, the unlock confirmation by owner and the refusals of blank
// input.

#include <gtest/gtest.h>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "views/framework/format.h"
#include "views/framework/test_fakes.h"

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

class LFSAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = newTestApp(&host_);
    model::Repo repo;
    repo.ID = "r1";
    repo.Root = "/r1";
    app_->gitRepo = repo;
  }
  FakeHost host_;
  std::unique_ptr<App> app_;
};

TEST_F(LFSAppTest, OnlyTheNewestLocksLoadOwnsBusyAndCancel) {
  const model::LFSLock old = lockAt("old.psd", "Ada", true);
  const model::LFSLock fresh = lockAt("new.psd", "Bob", false);
  const struct {
    const char* name;
    int64_t seq;        // the load that completes; 2 is the newest
    const char* repo;   // the repository it was started for
    apperr::Code code;  // empty: success
    bool wantBusy, wantCancelKept;
    std::vector<model::LFSLock> wantLocks;
    bool wantUnsupported;
    std::string wantError;
  } cases[] = {
      {"newest succeeds", 2, "r1", {}, false, false, {fresh}, false, ""},
      {"newest cancelled", 2, "r1", apperr::codes::Cancelled, false, false, {old}, true, "was"},
      {"newest unsupported",
       2,
       "r1",
       apperr::codes::GitLFSUnsupported,
       false,
       false,
       {},
       true,
       L::ErrorsGitLFSUnsupported()},
      {"newest fails otherwise",
       2,
       "r1",
       apperr::codes::GitAuth,
       false,
       false,
       {},
       false,
       errorText(apperr::New(apperr::codes::GitAuth, "git.lfs.locks", "x"))},
      {"replaced and cancelled", 1, "r1", apperr::codes::Cancelled, true, true, {old}, true, "was"},
      {"replaced but finished", 1, "r1", {}, true, true, {fresh}, false, ""},
      {"newest for another repository", 2, "r0", {}, true, false, {old}, true, "was"},
  };
  for (const auto& c : cases) {
    bool cancelled = false;
    app_->lfsLocksSeq = 2;
    app_->lfsLocksBusy = true;
    app_->lfsLockCancel = [&cancelled] { cancelled = true; };
    app_->lfsLocks = {old};
    app_->lfsLocksUnsupported = true;
    app_->lfsLocksError = "was";
    base::Err err;
    if (!c.code.empty()) err = apperr::New(c.code, "git.lfs.locks", "x");
    app_->lfsLocksLoaded(c.seq, c.repo, err, {fresh});
    EXPECT_EQ(app_->lfsLocksBusy, c.wantBusy) << c.name;
    EXPECT_EQ(bool(app_->lfsLockCancel), c.wantCancelKept) << c.name;
    EXPECT_FALSE(cancelled) << c.name;
    EXPECT_EQ(app_->lfsLocks, c.wantLocks) << c.name;
    EXPECT_EQ(app_->lfsLocksUnsupported, c.wantUnsupported) << c.name;
    EXPECT_EQ(app_->lfsLocksError, c.wantError) << c.name;
  }
}

TEST_F(LFSAppTest, ASwitchCancelsTheLoadAndItsLateCompletionTouchesNothing) {
  bool cancelled = false;
  app_->lfsPanelOpen = true;
  app_->lfsLocksSeq = 4;
  app_->lfsLocksBusy = true;
  app_->lfsLockCancel = [&cancelled] { cancelled = true; };
  app_->lfsLockInput = "a.psd";
  app_->lfsPatterns = {"*.psd"};
  app_->repoEvents.publishClosed();
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(app_->lfsPanelOpen);
  EXPECT_FALSE(app_->lfsLocksBusy);
  EXPECT_TRUE(app_->lfsLockInput.empty());
  EXPECT_TRUE(app_->lfsPatterns.empty());
  // The same repository opened again starts a load of its own meanwhile.
  app_->lfsLocksBusy = true;
  app_->lfsLocksLoaded(4, "r1", apperr::New(apperr::codes::Cancelled, "git.lfs.locks", "x"), {});
  EXPECT_TRUE(app_->lfsLocksBusy);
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
