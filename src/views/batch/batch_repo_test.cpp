// Lock recovery, the batch retry, cleaning untracked files and deleting
// merged branches, driven through the window's state over real
// repositories and the real snapshot store in a temporary folder.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "locales/catalog_gen.h"
#include "testing/tree_state.h"
#include "views/batch/requests.h"
#include "views/framework/confirm.h"
#include "views/framework/git_app_fixture.h"
#include "views/workbench/requests.h"

namespace larkspire::views {
namespace {

namespace fs = std::filesystem;
namespace L = locales;

void chmodFile(const std::string& path, mode_t mode) {
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

class BatchRepoTest : public GitAppTest {
 protected:
  BatchRepoTest() {
    repo_.Write("a.txt", "one\n");
    repo_.Write("tools/run.sh", "#!/bin/sh\necho run\n");
    chmodFile(repo_.Path("tools/run.sh"), 0755);
    repo_.Write(".gitignore", "build/\n");
    repo_.Commit("start");
  }

  // Accepts the pending confirmation of kind and lets the work finish.
  void accept(const std::string& kind) {
    ASSERT_TRUE(app_->confirmOpen);
    ASSERT_EQ(app_->confirmKind, kind);
    app_->confirmAccept();
    host_.Drain();
  }

  std::string branches() {
    return repo_.Git({"for-each-ref", "--format=%(refname:short)", "refs/heads"});
  }

  testing::TempRepo repo_;
};

TEST_F(BatchRepoTest, PlantedLockFilesAreListedConfirmedAndCleared) {
  open(repo_.Root());
  const std::vector<std::string> planted = {"index.lock", "HEAD.lock", "refs/heads/topic.lock"};
  for (const auto& rel : planted) repo_.Write(".git/" + rel, "");
  app_->requests.ask(workbench::OpenLockRecovery{});
  host_.Drain();
  ASSERT_EQ(app_->gitLocks.size(), 3u);
  for (const auto& rel : planted) {
    EXPECT_TRUE(fs::exists(repo_.Path(".git/" + rel))) << "nothing goes before the answer";
  }
  const auto shown = pendingConfirm(*app_, false);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->message, L::WorkbenchLockMessage("3"));
  // One line per lock, by name.
  const std::string note = shown->note;
  EXPECT_EQ(std::count(note.begin(), note.end(), '\n'), 2);
  EXPECT_EQ(note.rfind("HEAD.lock · ", 0), 0u) << note;
  EXPECT_NE(note.find("\nindex.lock · "), std::string::npos);
  EXPECT_NE(note.find("\nrefs/heads/topic.lock · "), std::string::npos);

  accept("clear-git-locks");
  for (const auto& rel : planted) EXPECT_FALSE(fs::exists(repo_.Path(".git/" + rel))) << rel;
  EXPECT_TRUE(app_->gitLocks.empty());
  EXPECT_EQ(app_->toastMsg, L::WorkbenchLockCleared("3"));

  // Nothing left: a toast and no dialog.
  app_->toastMsg.clear();
  app_->requests.ask(workbench::OpenLockRecovery{});
  host_.Drain();
  EXPECT_FALSE(app_->confirmOpen);
  EXPECT_EQ(app_->toastMsg, L::WorkbenchLockNone());
}

// A stage that ran into a planted index lock: the dialog's button lists the
// lock, asks, clears it and stages the failed paths again.
TEST_F(BatchRepoTest, StageRetryClearsTheLockAndStagesTheFailedPaths) {
  repo_.Write("a.txt", "two\n");
  repo_.Write("b.txt", "new\n");
  open(repo_.Root());
  repo_.Write(".git/index.lock", "");
  app_->stageAllChanges();
  host_.Drain();
  ASSERT_TRUE(app_->gitBatchOutcome);
  ASSERT_FALSE(app_->gitBatchOutcome->Failed.empty());
  EXPECT_TRUE(app_->gitBatchOutcome->Locked);
  const size_t failed = app_->gitBatchOutcome->Failed.size();
  app_->gitBatchOpen = true;

  // While a batch runs, neither entry point does anything.
  app_->beginBatchOp("stage-all");
  const size_t tasks = host_.tasks.size();
  app_->prepareBatchRetry();
  app_->retryBatchFailed();
  EXPECT_EQ(host_.tasks.size(), tasks);
  app_->endBatchOp();

  app_->requests.ask(batch::Retry{});
  host_.Drain();
  EXPECT_FALSE(app_->gitBatchOpen);
  ASSERT_EQ(app_->gitLocks.size(), 1u);
  EXPECT_TRUE(fs::exists(repo_.Path(".git/index.lock")));
  const auto shown = pendingConfirm(*app_, false);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->message, L::WorkbenchBatchRetryMessage("1", std::to_string(failed)));

  accept("retry-batch-locks");
  EXPECT_FALSE(fs::exists(repo_.Path(".git/index.lock")));
  EXPECT_EQ(repo_.Git({"diff", "--cached", "--name-only"}), "a.txt\nb.txt\n");
  ASSERT_TRUE(app_->gitBatchOutcome);
  EXPECT_TRUE(app_->gitBatchOutcome->Failed.empty());
  EXPECT_EQ(app_->gitBatchOutcome->Succeeded.size(), failed);
  EXPECT_TRUE(app_->batchOp().empty());
  EXPECT_TRUE(app_->gitLastSnapshot.ID.empty()) << "staging leaves no snapshot";
}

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
  app_->gitBatchOutcome = earlier;
  ++app_->gitBatchRevision;
  app_->prepareBatchRetry();
  host_.Drain();
  const auto shown = pendingConfirm(*app_, false);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->message, L::WorkbenchBatchRetryNoLocks("2"));
  accept("retry-batch-locks");

  EXPECT_EQ(repo_.Read("a.txt"), "one\n");
  EXPECT_EQ(repo_.Read("tools/run.sh"), "#!/bin/sh\necho run\n");
  ASSERT_TRUE(app_->gitBatchOutcome);
  EXPECT_EQ(app_->gitBatchOutcome->Succeeded, earlier.Failed);
  ASSERT_FALSE(app_->gitLastSnapshot.ID.empty());
  EXPECT_EQ(app_->gitLastSnapshot.Action, "discard-batch");
  EXPECT_FALSE(app_->gitSnapshotAt.IsZero());

  ASSERT_EQ(
      svc_.git->Restore(base::Context::Background(), app_->gitRepo->ID, app_->gitLastSnapshot.ID),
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
  accept("clean-untracked");
  EXPECT_FALSE(fs::exists(repo_.Path("notes.txt")));
  EXPECT_FALSE(fs::exists(repo_.Path("deep/er/blob.bin")));
  EXPECT_FALSE(fs::exists(repo_.Path("tools/new.sh")));
  EXPECT_EQ(repo_.Read("build/out.o"), "object");
  EXPECT_EQ(repo_.Read("a.txt"), "one\n");
  EXPECT_EQ(app_->toastMsg, L::WorkbenchCleanUntrackedDone());
  EXPECT_EQ(app_->errorMsg, "");
  ASSERT_FALSE(app_->gitLastSnapshot.ID.empty());
  EXPECT_EQ(app_->gitLastSnapshot.Action, "clean untracked");

  ASSERT_EQ(
      svc_.git->Restore(base::Context::Background(), app_->gitRepo->ID, app_->gitLastSnapshot.ID),
      nullptr);
  EXPECT_EQ(testing::TreeStateOf(repo_), before);
}

TEST_F(BatchRepoTest, CleanIsOnlyAskedForWithAnUntrackedFile) {
  open(repo_.Root());
  app_->requestCleanUntracked();
  EXPECT_FALSE(app_->confirmOpen);
  repo_.Write("new.txt", "x\n");
  app_->refreshGit();
  host_.Drain();
  app_->requestCleanUntracked();
  EXPECT_TRUE(app_->confirmOpen);
  EXPECT_EQ(app_->confirmKind, "clean-untracked");
  EXPECT_EQ(repo_.Read("new.txt"), "x\n") << "no Git before the answer";
}

// The repository went away while the clean ran: its result is dropped (no
// undo target, no toast), and its snapshot stays in the store.
TEST_F(BatchRepoTest, ACleanEndingAfterItsRepositoryClosedIsDropped) {
  repo_.Write("notes.txt", "draft\n");
  open(repo_.Root());
  const std::string id = app_->gitRepo->ID;
  app_->requestCleanUntracked();
  ASSERT_TRUE(app_->confirmOpen);
  app_->confirmAccept();  // the work runs; its completion waits for Drain
  app_->closeRepo();
  host_.Drain();
  EXPECT_FALSE(fs::exists(repo_.Path("notes.txt")));
  EXPECT_TRUE(app_->gitLastSnapshot.ID.empty());
  EXPECT_NE(app_->toastMsg, L::WorkbenchCleanUntrackedDone());
  auto stored = svc_.git->Snapshots(id);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(std::any_of(stored->begin(), stored->end(),
                          [](const model::Snapshot& s) { return s.Action == "clean untracked"; }));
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
  accept("clean-untracked");

  EXPECT_NE(app_->errorMsg, "");
  EXPECT_NE(app_->toastMsg, L::WorkbenchCleanUntrackedDone());
  ASSERT_FALSE(app_->gitLastSnapshot.ID.empty());
  EXPECT_EQ(app_->gitLastSnapshot.Action, "clean untracked");
  auto stored = svc_.git->Snapshots(app_->gitRepo->ID);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(std::any_of(stored->begin(), stored->end(), [&](const model::Snapshot& s) {
    return s.ID == app_->gitLastSnapshot.ID;
  }));
}

TEST_F(BatchRepoTest, DeletesOnlyMergedBranchesButTheCurrentAndOnesInUse) {
  repo_.Git({"branch", "merged-one"});
  repo_.Git({"branch", "merged-two"});
  repo_.Git({"branch", "in-worktree"});
  repo_.Git({"switch", "-q", "-c", "unmerged"});
  repo_.CommitFile("u.txt", "u\n", "unmerged work");
  repo_.Git({"switch", "-q", "main"});
  testing::TempDir other;
  repo_.Git({"worktree", "add", "-q", other.Join("wt"), "in-worktree"});
  open(repo_.Root());
  app_->reloadBranches();
  host_.Drain();
  ASSERT_FALSE(app_->gitBranches.empty());

  app_->requestDeleteMergedBranches();
  accept("delete-merged-branches");
  EXPECT_EQ(branches(), "in-worktree\nmain\nunmerged\n");
  EXPECT_EQ(app_->toastMsg, L::WorkbenchMergedBranchesDeleted("2"));
  EXPECT_EQ(app_->errorMsg, "");

  // Nothing more to delete: the toast still comes, with 0.
  app_->deleteMergedBranches();
  host_.Drain();
  EXPECT_EQ(app_->toastMsg, L::WorkbenchMergedBranchesDeleted("0"));
}

TEST_F(BatchRepoTest, DetachedHeadDeletesNoBranch) {
  repo_.Git({"branch", "merged-one"});
  repo_.Git({"switch", "-q", "--detach", "HEAD"});
  open(repo_.Root());
  app_->deleteMergedBranches();
  host_.Drain();
  EXPECT_NE(app_->errorMsg, "");
  EXPECT_EQ(branches(), "main\nmerged-one\n");
}

TEST_F(BatchRepoTest, DeleteMergedIsAskedOnlyOnceBranchesAreLoaded) {
  open(repo_.Root());
  app_->gitBranches.clear();
  app_->requestDeleteMergedBranches();
  EXPECT_FALSE(app_->confirmOpen);
}

}  // namespace
}  // namespace larkspire::views
