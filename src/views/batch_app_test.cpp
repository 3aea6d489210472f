// Lock recovery and the batch retry, cleaning untracked files and deleting
// merged branches in the whole window: the lock recovery the workbench opens,
// a retry after the workbench's stage, a clean ending after the window closed
// its repository, and a delete over the branches the window loads.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "locales/catalog_gen.h"
#include "views/batch/batch_repo_fixture.h"
#include "views/batch/confirms.h"
#include "views/batch/requests.h"
#include "views/framework/confirm.h"
#include "views/git_app_fixture.h"
#include "views/workbench/confirms.h"
#include "views/workbench/requests.h"

namespace larkspire::views {
namespace {

namespace fs = std::filesystem;
namespace L = locales;

class BatchRepoAppTest : public BatchRepoOn<GitAppTest> {};

TEST_F(BatchRepoAppTest, PlantedLockFilesAreListedConfirmedAndCleared) {
  open(repo_.Root());
  const std::vector<std::string> planted = {"index.lock", "HEAD.lock", "refs/heads/topic.lock"};
  for (const auto& rel : planted) repo_.Write(".git/" + rel, "");
  app_->requests.ask(workbench::OpenLockRecovery{});
  host_.Drain();
  ASSERT_TRUE(app_->confirming<workbench::ConfirmClearGitLocks>());
  ASSERT_EQ(app_->confirming<workbench::ConfirmClearGitLocks>()->locks.size(), 3u);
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

  accept<workbench::ConfirmClearGitLocks>();
  for (const auto& rel : planted) EXPECT_FALSE(fs::exists(repo_.Path(".git/" + rel))) << rel;
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchLockCleared("3"));

  // Nothing left: a toast and no dialog.
  app_->clearToast();
  app_->requests.ask(workbench::OpenLockRecovery{});
  host_.Drain();
  EXPECT_FALSE(app_->confirmOpen());
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchLockNone());
}

// A stage that ran into a planted index lock: the dialog's button lists the
// lock, asks, clears it and stages the failed paths again.
TEST_F(BatchRepoAppTest, StageRetryClearsTheLockAndStagesTheFailedPaths) {
  repo_.Write("a.txt", "two\n");
  repo_.Write("b.txt", "new\n");
  open(repo_.Root());
  repo_.Write(".git/index.lock", "");
  app_->stageAllChanges();
  host_.Drain();
  ASSERT_TRUE(app_->gitBatchOutcome());
  ASSERT_FALSE(app_->gitBatchOutcome()->Failed.empty());
  EXPECT_TRUE(app_->gitBatchOutcome()->Locked);
  const size_t failed = app_->gitBatchOutcome()->Failed.size();
  app_->openBatchDetails();

  // While a batch runs, neither entry point does anything.
  app_->beginBatchOp("stage-all");
  const size_t tasks = host_.tasks.size();
  app_->prepareBatchRetry();
  app_->retryBatchFailed();
  EXPECT_EQ(host_.tasks.size(), tasks);
  app_->endBatchOp();

  app_->requests.ask(batch::Retry{});
  host_.Drain();
  EXPECT_FALSE(app_->gitBatchOpen());
  ASSERT_TRUE(app_->confirming<batch::ConfirmRetryBatchLocks>());
  ASSERT_EQ(app_->confirming<batch::ConfirmRetryBatchLocks>()->locks.size(), 1u);
  EXPECT_TRUE(fs::exists(repo_.Path(".git/index.lock")));
  const auto shown = pendingConfirm(*app_, false);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->message, L::WorkbenchBatchRetryMessage("1", std::to_string(failed)));

  accept<batch::ConfirmRetryBatchLocks>();
  EXPECT_FALSE(fs::exists(repo_.Path(".git/index.lock")));
  EXPECT_EQ(repo_.Git({"diff", "--cached", "--name-only"}), "a.txt\nb.txt\n");
  ASSERT_TRUE(app_->gitBatchOutcome());
  EXPECT_TRUE(app_->gitBatchOutcome()->Failed.empty());
  EXPECT_EQ(app_->gitBatchOutcome()->Succeeded.size(), failed);
  EXPECT_TRUE(app_->batchOp().empty());
  EXPECT_TRUE(app_->gitLastSnapshot().ID.empty()) << "staging leaves no snapshot";
}

// The repository went away while the clean ran: its result is dropped (no
// undo target, no toast), and its snapshot stays in the store.
TEST_F(BatchRepoAppTest, ACleanEndingAfterItsRepositoryClosedIsDropped) {
  repo_.Write("notes.txt", "draft\n");
  open(repo_.Root());
  const std::string id = app_->gitRepo->ID;
  app_->requestCleanUntracked();
  ASSERT_TRUE(app_->confirmOpen());
  app_->confirmAccept();  // the work runs; its completion waits for Drain
  app_->closeRepo();
  host_.Drain();
  EXPECT_FALSE(fs::exists(repo_.Path("notes.txt")));
  EXPECT_TRUE(app_->gitLastSnapshot().ID.empty());
  EXPECT_NE(app_->toastMsg(), L::WorkbenchCleanUntrackedDone());
  auto stored = svc_.git->Snapshots(id);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(std::any_of(stored->begin(), stored->end(),
                          [](const model::Snapshot& s) { return s.Action == "clean untracked"; }));
}

TEST_F(BatchRepoAppTest, DeletesOnlyMergedBranchesButTheCurrentAndOnesInUse) {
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
  accept<batch::ConfirmDeleteMergedBranches>();
  EXPECT_EQ(branches(), "in-worktree\nmain\nunmerged\n");
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchMergedBranchesDeleted("2"));
  EXPECT_EQ(app_->errorMsg(), "");

  // Nothing more to delete: the toast still comes, with 0.
  app_->deleteMergedBranches();
  host_.Drain();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchMergedBranchesDeleted("0"));
}

TEST_F(BatchRepoAppTest, DeleteMergedAsksWhileNoScreenHasReadTheBranchList) {
  repo_.Git({"branch", "merged-one"});
  open(repo_.Root());
  ASSERT_FALSE(app_->gitBranchesLoaded);  // the tab shown draws no branch list

  app_->requestDeleteMergedBranches();
  accept<batch::ConfirmDeleteMergedBranches>();
  EXPECT_EQ(branches(), "main\n");
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchMergedBranchesDeleted("1"));
}

}  // namespace
}  // namespace larkspire::views
