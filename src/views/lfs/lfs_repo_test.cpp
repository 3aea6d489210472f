// The LFS panel on its part over the real Git service and the real git-lfs:
// patterns tracked and untracked in .gitattributes; locks listed, taken,
// released and force-released against a small locking server on 127.0.0.1
// (the locks API: list, create, verify, unlock), with "Mine" from user.name
// in any letter case; a server without locking turns the section into its
// unsupported text until a later load succeeds; a local bare remote; the
// file picker over the repository's files.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "testing/lfs_lock_server.h"
#include "testing/temp_repo.h"
#include "views/lfs/confirms.h"
#include "views/lfs/lfs_part.h"
#include "views/lfs/lfs_repo_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;
using Release = testing::LFSLockServer::Release;

class LFSRepoTest : public LFSRepoOn<GitPartTest<LFSPart, registerLFS>> {
 protected:
  LFSRepoTest() {
    app_ = newOnePart(&host_, registerLFS, config::Default(), gitAndFiles());
    host_.Drain();
  }
  void useServer() { server_.Serve(repo_.Root()); }
  std::vector<std::string> lockedPaths() {
    std::vector<std::string> out;
    for (const auto& l : app_->lfsLocks) out.push_back(l.Path + (l.Mine ? " mine" : ""));
    return out;
  }

  testing::LFSLockServer server_;
};

TEST_F(LFSRepoTest, LockUnlockAndForceUnlockRunThroughGitLFS) {
  server_.Add("7", "art/hero.psd", "Grace Hopper");
  useServer();
  repo_.CommitFile("art/map.psd", "map\n", "map");
  openPanel();
  EXPECT_TRUE(app_->lfsLocksError.empty()) << app_->lfsLocksError;
  EXPECT_EQ(lockedPaths(), (std::vector<std::string>{"art/hero.psd"}));
  EXPECT_FALSE(app_->lfsLocksBusy);
  EXPECT_FALSE(app_->lfsLocksLoad.running());

  // a blank path does nothing; " ./art/map.psd " is locked in its cleaned form
  app_->lfsLockInput = "   ";
  app_->lockLFSPath();
  EXPECT_FALSE(app_->lfsLocksBusy);
  app_->lfsLockInput = " ./art/map.psd ";
  app_->lfsLockFilesOpen = true;
  app_->lockLFSPath();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchLFSLockCreated("art/map.psd"));
  EXPECT_TRUE(app_->lfsLockInput.empty());
  EXPECT_FALSE(app_->lfsLockFilesOpen);
  // the owner "Ada Lovelace" is user.name "ada lovelace": mine
  EXPECT_EQ(lockedPaths(), (std::vector<std::string>{"art/hero.psd", "art/map.psd mine"}));

  // a path someone holds goes to the banner as locked
  app_->lfsLockInput = "art/hero.psd";
  app_->lockLFSPath();
  host_.Drain();
  EXPECT_EQ(app_->errorCode(), "git_lfs_locked") << app_->errorMsg();
  EXPECT_EQ(app_->lfsLockInput, "art/hero.psd");
  app_->clearError();

  // one's own lock: the plain confirmation, no force
  const model::LFSLock mine = app_->lfsLocks[1];
  app_->requestUnlockLFSLock(mine);
  EXPECT_TRUE(app_->confirming<lfs::ConfirmLFSUnlock>());
  app_->confirmAccept();
  host_.Drain();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchLFSLockReleased("art/map.psd"));
  EXPECT_EQ(lockedPaths(), (std::vector<std::string>{"art/hero.psd"}));

  // another's lock: the destructive confirmation naming the owner, forced
  app_->requestUnlockLFSLock(app_->lfsLocks[0]);
  const auto* force = app_->confirming<lfs::ConfirmLFSUnlockForce>();
  ASSERT_TRUE(force);
  EXPECT_EQ(force->lock.Owner, "Grace Hopper");
  app_->confirmAccept();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_TRUE(app_->lfsLocks.empty());
  EXPECT_EQ(server_.Releases(),
            (std::vector<Release>{{"art/map.psd", false}, {"art/hero.psd", true}}));
}

// A lock on " a.psd" is that file's: listed with its blank and released by
// that name, never as the lock on a.psd.
TEST_F(LFSRepoTest, ALockPathWithABlankIsListedAndReleasedAsItIs) {
  server_.Add("7", " a.psd", "Grace Hopper");
  server_.Add("8", "a.psd", "Ada Lovelace");
  useServer();
  openPanel();
  ASSERT_EQ(lockedPaths(), (std::vector<std::string>{" a.psd", "a.psd mine"}));
  app_->requestUnlockLFSLock(app_->lfsLocks[0]);
  EXPECT_TRUE(app_->confirming<lfs::ConfirmLFSUnlockForce>());
  app_->confirmAccept();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchLFSLockReleased(" a.psd"));
  EXPECT_EQ(server_.Releases(), (std::vector<Release>{{" a.psd", true}}));
  EXPECT_EQ(lockedPaths(), (std::vector<std::string>{"a.psd mine"}));
}

TEST_F(LFSRepoTest, AServerWithoutLockingShowsOnlyItsTextUntilALoadSucceeds) {
  server_.SetUnsupported(true);
  useServer();
  openPanel();
  // git-lfs lists nothing from such a server without failing; taking a lock
  // tells
  EXPECT_FALSE(app_->lfsLocksUnsupported);
  app_->lfsLockInput = "README.md";
  app_->lockLFSPath();
  host_.Drain();
  EXPECT_TRUE(app_->lfsLocksUnsupported);
  EXPECT_EQ(app_->lfsLocksError, L::ErrorsGitLFSUnsupported());
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_FALSE(app_->lfsLocksBusy);

  server_.SetUnsupported(false);
  server_.Add("1", "a.bin", "Grace Hopper");
  app_->loadLFSLocks();
  host_.Drain();
  EXPECT_FALSE(app_->lfsLocksUnsupported);
  EXPECT_TRUE(app_->lfsLocksError.empty());
  EXPECT_EQ(lockedPaths(), (std::vector<std::string>{"a.bin"}));
}

TEST_F(LFSRepoTest, ALocalBareRemoteListsNoLocksAndRefusesALockInTheBanner) {
  testing::TempRepo remote(/*bare=*/true);
  repo_.Git({"remote", "add", "origin", remote.Root()});
  openPanel();
  EXPECT_TRUE(app_->lfsLocks.empty());
  EXPECT_FALSE(app_->lfsLocksBusy);
  app_->lfsLockInput = "README.md";
  app_->lockLFSPath();
  host_.Drain();
  EXPECT_FALSE(app_->errorCode().empty());
  EXPECT_FALSE(app_->lfsLocksBusy);
  EXPECT_EQ(app_->lfsLockInput, "README.md");
}

TEST_F(LFSRepoTest, PatternsAreTrackedAndUntrackedInGitattributes) {
  openPanel();
  EXPECT_TRUE(app_->lfsPatterns.empty());
  EXPECT_TRUE(app_->lfsPanelError.empty()) << app_->lfsPanelError;

  app_->lfsPatternInput = "  *.psd ";
  app_->trackLFSPattern();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchLFSTracked("*.psd"));
  EXPECT_TRUE(app_->lfsPatternInput.empty());
  EXPECT_EQ(app_->lfsPatterns, (std::vector<std::string>{"*.psd"}));
  EXPECT_NE(repo_.Read(".gitattributes").find("*.psd filter=lfs"), std::string::npos);

  // a pattern read as an option is refused before git-lfs runs
  app_->lfsPatternInput = "-x";
  app_->trackLFSPattern();
  host_.Drain();
  EXPECT_EQ(app_->errorCode(), "validation");
  EXPECT_EQ(app_->lfsPatternInput, "-x");
  app_->clearError();

  app_->untrackLFSPattern(" *.psd");
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchLFSUntracked("*.psd"));
  EXPECT_EQ(app_->lfsPatternInput, "-x");  // untracking keeps the input
  EXPECT_TRUE(app_->lfsPatterns.empty());
}

TEST_F(LFSRepoTest, ThePickerListsTheRepositorysFilesAndUseFillsTheInput) {
  for (int i = 0; i < 250; ++i) repo_.Write("assets/f" + std::to_string(i) + ".bin", "x");
  repo_.Commit("assets");
  openPanel();
  app_->toggleLFSLockFiles();
  EXPECT_TRUE(app_->lfsLockFilesOpen);
  host_.Drain();
  EXPECT_FALSE(app_->lfsLockFilesBusy);
  EXPECT_EQ(app_->lfsLockFiles.size(), 251u);
  app_->useLFSLockFile("assets/f7.bin");
  EXPECT_EQ(app_->lfsLockInput, "assets/f7.bin");
  EXPECT_FALSE(app_->lfsLockFilesOpen);
  app_->toggleLFSLockFiles();
  app_->toggleLFSLockFiles();
  EXPECT_FALSE(app_->lfsLockFilesOpen);
}

TEST_F(LFSRepoTest, CloseCancelsARunningLocksLoadAndReopeningLoadsAfresh) {
  useServer();
  openPanel();
  app_->loadLFSLocks();
  ASSERT_TRUE(app_->lfsLocksLoad.running());
  app_->closeLFSPanel();
  EXPECT_FALSE(app_->lfsPanelOpen);
  host_.Drain();
  EXPECT_FALSE(app_->lfsLocksLoad.running());
  EXPECT_FALSE(app_->lfsLocksBusy);
  server_.Add("3", "b.bin", "Grace Hopper");
  app_->openLFSPatterns();
  host_.Drain();
  EXPECT_EQ(lockedPaths(), (std::vector<std::string>{"b.bin"}));
}

}  // namespace
}  // namespace larkspire::views
