// The LFS panel in the whole window: the locks section's empty text follows
// the remotes the remotes feature loads.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/git_app_fixture.h"
#include "views/lfs/lfs_repo_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class LFSRepoAppTest : public LFSRepoOn<GitAppTest> {
 protected:
  LFSRepoAppTest() {
    app_ = newTestApp(&host_, config::Default(), gitAndFiles());
    host_.Drain();
  }
};

// Without a remote the empty locks section says there is nothing to list
// locks from; once a remote is known it says the remote has none.
TEST_F(LFSRepoAppTest, WithoutARemoteTheLocksSectionSaysSo) {
  openPanel();
  EXPECT_TRUE(app_->lfsLocks.empty());
  EXPECT_EQ(app_->lfsNoLocksText(), L::WorkbenchLFSLocksNoRemote());

  testing::TempRepo remote(/*bare=*/true);
  repo_.Git({"remote", "add", "origin", remote.Root()});
  app_->reloadRemotes();
  host_.Drain();
  EXPECT_EQ(app_->lfsNoLocksText(), L::WorkbenchLFSLocksEmpty());
}

}  // namespace
}  // namespace larkspire::views
