// The batch retry, cleaning untracked files and deleting merged branches,
// driven through the feature's part over real repositories and the real
// snapshot store in a temporary folder.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "locales/catalog_gen.h"
#include "testing/tree_state.h"
#include "views/batch/batch_part.h"
#include "views/batch/batch_repo_fixture.h"
#include "views/batch/confirms.h"
#include "views/framework/confirm.h"
#include "views/framework/framework_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace fs = std::filesystem;
namespace L = locales;

class BatchRepoTest : public BatchRepoOn<GitPartTest<BatchPart, registerBatch>> {};

// A discard retry takes a new batch snapshot, which becomes the undo target
// and brings every byte and mode back. The outcome names no repository: the
// open one is used.
TEST_F(BatchRepoTest, DiscardRetryLeavesItsSnapshotAsTheUndoTarget) {
  repo_.Write("a.txt", "changed\n");
  repo_.Write("tools/run.sh", "#!/bin/sh\necho changed\n");
  chmodFile(repo_.Path("tools/run.sh"), 0700);
  open(repo_.Root());
  const testing::TreeState before = testing::TreeStateOf(repo_);

  model::BatchOutcome earlier;
  earlier.Action = "discard";
  earlier.Failed = {"a.txt", "tools/run.sh"};
  FrameworkFixture::putBatchOutcome(*app_, earlier);
  app_->prepareBatchRetry();
  host_.Drain();
  const auto shown = pendingConfirm(*app_, false);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->message, L::WorkbenchBatchRetryNoLocks("2"));
  accept<batch::ConfirmRetryBatchLocks>();

  EXPECT_EQ(repo_.Read("a.txt"), "one\n");
  EXPECT_EQ(repo_.Read("tools/run.sh"), "#!/bin/sh\necho run\n");
  ASSERT_TRUE(app_->gitBatchOutcome());
  EXPECT_EQ(app_->gitBatchOutcome()->Succeeded, earlier.Failed);
  ASSERT_FALSE(app_->gitLastSnapshot().ID.empty());
  EXPECT_EQ(app_->gitLastSnapshot().Action, "discard-batch");
  EXPECT_FALSE(app_->gitSnapshotAt().IsZero());

  ASSERT_EQ(
      svc_.git->Restore(base::Context::Background(), app_->gitRepo->ID, app_->gitLastSnapshot().ID),
      nullptr);
  EXPECT_EQ(testing::TreeStateOf(repo_), before);
}

// Untracked files in folders, an executable one and bytes that are not
// text are cleaned; ignored files stay; the undo target brings them back.
TEST_F(BatchRepoTest, CleanUntrackedIsUndoneFromItsUndoTarget) {
  repo_.Write("notes.txt", "draft\n");
  repo_.Write("deep/er/blob.bin", std::string("\0\x01\xff\n", 4));
  repo_.Write("tools/new.sh", "#!/bin/sh\n");
  chmodFile(repo_.Path("tools/new.sh"), 0755);
  repo_.Write("build/out.o", "object");
  open(repo_.Root());
  const testing::TreeState before = testing::TreeStateOf(repo_);

  app_->requestCleanUntracked();
  accept<batch::ConfirmCleanUntracked>();
  EXPECT_FALSE(fs::exists(repo_.Path("notes.txt")));
  EXPECT_FALSE(fs::exists(repo_.Path("deep/er/blob.bin")));
  EXPECT_FALSE(fs::exists(repo_.Path("tools/new.sh")));
  EXPECT_EQ(repo_.Read("build/out.o"), "object");
  EXPECT_EQ(repo_.Read("a.txt"), "one\n");
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchCleanUntrackedDone());
  EXPECT_EQ(app_->errorMsg(), "");
  ASSERT_FALSE(app_->gitLastSnapshot().ID.empty());
  EXPECT_EQ(app_->gitLastSnapshot().Action, "clean untracked");

  ASSERT_EQ(
      svc_.git->Restore(base::Context::Background(), app_->gitRepo->ID, app_->gitLastSnapshot().ID),
      nullptr);
  EXPECT_EQ(testing::TreeStateOf(repo_), before);
}

TEST_F(BatchRepoTest, CleanIsOnlyAskedForWithAnUntrackedFile) {
  open(repo_.Root());
  app_->requestCleanUntracked();
  EXPECT_FALSE(app_->confirmOpen());
  repo_.Write("new.txt", "x\n");
  app_->refreshGit();
  host_.Drain();
  app_->requestCleanUntracked();
  EXPECT_TRUE(app_->confirmOpen());
  EXPECT_TRUE(app_->confirming<batch::ConfirmCleanUntracked>());
  EXPECT_EQ(repo_.Read("new.txt"), "x\n") << "no Git before the answer";
}

// Sets or clears the immutable flag; false where the file system or the
// user cannot.
bool setImmutable(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

// A clean that fails after its snapshot may have removed files already: the
// snapshot still becomes the undo target, and the failure is shown.
TEST_F(BatchRepoTest, CleanThatFailsAfterItsSnapshotStillOffersTheUndo) {
  repo_.Write("gone.txt", "removed\n");
  repo_.Write("stuck.txt", "cannot be removed\n");
  if (!setImmutable(repo_.Path("stuck.txt"), true)) {
    GTEST_SKIP() << "the file system cannot make a file immutable here";
  }
  struct Unstick {
    std::string path;
    ~Unstick() { setImmutable(path, false); }
  } unstick{repo_.Path("stuck.txt")};
  open(repo_.Root());
  app_->requestCleanUntracked();
  accept<batch::ConfirmCleanUntracked>();

  EXPECT_NE(app_->errorMsg(), "");
  EXPECT_NE(app_->toastMsg(), L::WorkbenchCleanUntrackedDone());
  ASSERT_FALSE(app_->gitLastSnapshot().ID.empty());
  EXPECT_EQ(app_->gitLastSnapshot().Action, "clean untracked");
  auto stored = svc_.git->Snapshots(app_->gitRepo->ID);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(std::any_of(stored->begin(), stored->end(), [&](const model::Snapshot& s) {
    return s.ID == app_->gitLastSnapshot().ID;
  }));
}

TEST_F(BatchRepoTest, DetachedHeadDeletesNoBranch) {
  repo_.Git({"branch", "merged-one"});
  repo_.Git({"switch", "-q", "--detach", "HEAD"});
  open(repo_.Root());
  app_->deleteMergedBranches();
  host_.Drain();
  EXPECT_NE(app_->errorMsg(), "");
  EXPECT_EQ(branches(), "main\nmerged-one\n");
}

TEST_F(BatchRepoTest, DeleteMergedIsNotAskedOverABranchListReadEmpty) {
  open(repo_.Root());
  app_->gitBranchesLoaded = true;
  app_->gitBranches.clear();
  app_->requestDeleteMergedBranches();
  EXPECT_FALSE(app_->confirmOpen());
}

}  // namespace
}  // namespace larkspire::views
