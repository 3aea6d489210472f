// Operations stopped by real Git and the ways out through the window: each
// kind continued, skipped where Git can and aborted with its undo; a bisect
// over 100 commits; a failed abort's command; results of a repository no
// longer shown; the plan edits of an interactive rebase and both rewords.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "locales/catalog_gen.h"
#include "testing/tree_state.h"
#include "views/operations/confirms.h"
#include "views/operations/operations_part.h"
#include "views/operations/operations_repo_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class OperationsRepoTest
    : public OperationsRepoTestOn<GitPartTest<OperationsPart, registerOperations>> {};

TEST_F(OperationsRepoTest, EachKindContinuesOnceResolved) {
  for (const std::string& kind : kKinds) {
    SCOPED_TRACE(kind);
    repo_.emplace();
    divergedBranches();
    open(repo_->Root());
    stop(kind);
    EXPECT_EQ(op().Conflicts, 1);
    EXPECT_EQ(app_->operationHint(), L::WorkbenchOperationHintConflicts());

    // Git refuses to continue over a conflict; the banner says so.
    app_->continueOperation();
    host_.Drain();
    EXPECT_FALSE(app_->errorMsg().empty());
    EXPECT_EQ(op().Kind, kind);

    repo_->Write("a.txt", "resolved\n");
    repo_->Git({"add", "a.txt"});
    refresh();
    app_->continueOperation();
    host_.Drain();
    EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
    EXPECT_EQ(op().Kind, "");
    EXPECT_EQ(repo_->Git({"show", "HEAD:a.txt"}), "resolved\n");
    EXPECT_EQ(repo_->Git({"status", "--porcelain"}), "");
    if (kind == "merge") {
      EXPECT_EQ(repo_->Git({"rev-parse", "HEAD^2"}), theirs_ + "\n");
    }
  }
}

TEST_F(OperationsRepoTest, SkipWhereGitCanAndNeverForAMerge) {
  for (const std::string& kind : kKinds) {
    SCOPED_TRACE(kind);
    repo_.emplace();
    divergedBranches();
    open(repo_->Root());
    stop(kind);
    host_.tasks.clear();
    app_->skipOperation();
    host_.Drain();
    if (kind == "merge") {
      EXPECT_FALSE(app_->canSkipOperation());
      EXPECT_EQ(std::ranges::count(host_.tasks, "git.operation.skip"), 0);
      EXPECT_EQ(op().Kind, "merge");
      continue;
    }
    EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
    EXPECT_EQ(app_->toastMsg(), L::WorkbenchOperationSkipped());
    EXPECT_EQ(op().Kind, "");
    // The only step is gone: a rebase ends on the other branch, the rest
    // where they started.
    EXPECT_EQ(repo_->Head(), kind == "rebase" ? theirs_ : ours_);
    EXPECT_EQ(repo_->Git({"status", "--porcelain"}), "");
  }
}

TEST_F(OperationsRepoTest, FailedAbortOffersTheCommandAndNoRefresh) {
  divergedBranches();
  open(repo_->Root());
  stop("cherry-pick");
  // Another Git process holds the index.
  repo_->Write(".git/index.lock", "");
  app_->requestAbortOperation();
  accept();
  EXPECT_EQ(app_->errorCode(), "git_locked");
  EXPECT_EQ(app_->errorBanner().AbortCopyCmd, "git cherry-pick --abort");
  EXPECT_EQ(op().Kind, "cherry-pick");
  // The copy command survives the status reads that follow.
  refresh();
  EXPECT_EQ(app_->errorBanner().AbortCopyCmd, "git cherry-pick --abort");
  const auto buttons = app_->errorBannerButtons();
  EXPECT_NE(std::ranges::find(buttons, kAbortCopyAction, &BannerButton::Action), buttons.end());
  app_->pressBannerAction(kAbortCopyAction);
  ASSERT_FALSE(host_.copied.empty());
  EXPECT_EQ(host_.copied.back(), "git cherry-pick --abort");
}

TEST_F(OperationsRepoTest, AbortFailingForAnyOtherReasonSaysSoWithTheCommand) {
  divergedBranches();
  open(repo_->Root());
  stop("cherry-pick");
  // Ended in a terminal after the banner was drawn: Git has nothing to abort.
  repo_->Git({"cherry-pick", "--abort"});
  app_->requestAbortOperation();
  accept();
  EXPECT_EQ(app_->errorMsg(), L::WorkbenchAbortFailed());
  EXPECT_EQ(app_->errorCode(), "git");
  EXPECT_EQ(app_->errorBanner().AbortCopyCmd, "git cherry-pick --abort");
  EXPECT_TRUE(app_->gitLastSnapshot().ID.empty());
}

TEST_F(OperationsRepoTest, BisectOverAHundredCommitsFindsTheCulprit) {
  const std::string first = repo_->CommitFile("state.txt", "ok\n", "c0");
  std::string culprit;
  for (int i = 1; i < 100; ++i) {
    const bool broken = i >= 63;
    const std::string c = repo_->CommitFile("state.txt", broken ? "broken\n" : "ok\n",
                                            "c" + std::to_string(i) + "\n\n" + std::to_string(i));
    if (i == 63) culprit = c;
  }
  const std::string tip = repo_->Head();
  open(repo_->Root());

  app_->requestStartBisect(tip);
  ASSERT_TRUE(app_->confirming<operations::ConfirmStartBisect>());
  EXPECT_EQ(app_->confirming<operations::ConfirmStartBisect>()->commit, tip);
  accept();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchBisectStarted());
  EXPECT_EQ(op().Kind, "bisect");
  EXPECT_EQ(app_->operationHint(), L::WorkbenchOperationHintBisect());
  // a mark refused before Git keeps its banner: no status read clears it
  app_->bisectMark("maybe");
  host_.Drain();
  EXPECT_EQ(app_->errorCode(), "validation");
  EXPECT_FALSE(app_->errorMsg().empty());
  // the commit menu's mark of a chosen commit
  app_->bisectMarkRev(first, "good");
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchBisectMarked("good"));

  int marks = 0;
  for (; marks < 12; ++marks) {
    const std::string head = repo_->Head();
    if (testing::RunGit(repo_->Root(), {"rev-parse", "-q", "--verify", "refs/bisect/bad"}).Stdout ==
            culprit + "\n" &&
        testing::RunGit(repo_->Root(), {"bisect", "log"}).Stdout.find("first bad commit") !=
            std::string::npos) {
      break;
    }
    app_->bisectMark(repo_->Read("state.txt") == "broken\n" ? "bad" : "good");
    host_.Drain();
    ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  }
  EXPECT_LE(marks, 8);
  EXPECT_EQ(repo_->Git({"rev-parse", "refs/bisect/bad"}), culprit + "\n");

  app_->requestAbortOperation();
  accept();
  EXPECT_EQ(op().Kind, "");
  EXPECT_EQ(repo_->Head(), tip);
  EXPECT_EQ(repo_->Git({"symbolic-ref", "--short", "HEAD"}), "main\n");
}

TEST_F(OperationsRepoTest, DirectRewordRefusedByAnOperationIsQueued) {
  divergedBranches();
  open(repo_->Root());
  app_->openCommitReword(ours_, "ours");
  app_->rebaseRewordText = "ours, reworded";
  // A merge stopped in a terminal since the menu was opened.
  ASSERT_NE(testing::RunGit(repo_->Root(), {"merge", "-q", "other"}).ExitStatus, 0);
  app_->saveRebaseReword();
  host_.Drain();
  EXPECT_FALSE(app_->rebaseRewordOpen);
  EXPECT_EQ(app_->rebaseRewordPending.at(ours_), "ours, reworded");
  EXPECT_EQ(op().Kind, "merge");
  EXPECT_EQ(repo_->Git({"log", "-1", "--format=%s", ours_}), "ours\n");
}

TEST_F(OperationsRepoTest, DirectRewordOfHeadAndOfAnOlderCommit) {
  const std::string base = repo_->CommitFile("a.txt", "a\n", "base");
  const std::string older = repo_->CommitFile("b.txt", "b\n", "older");
  repo_->CommitFile("c.txt", "c\n", "newest");
  open(repo_->Root());
  const testing::TreeState files = testing::TreeStateOf(*repo_);

  app_->openCommitReword(older, "older");
  app_->rebaseRewordText = " older, reworded ";
  app_->saveRebaseReword();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchRewordCommitDone());
  EXPECT_FALSE(app_->rebaseRewordOpen);
  EXPECT_EQ(op().Kind, "");
  EXPECT_EQ(subjects(base + "..HEAD"), "older, reworded\nnewest\n");
  EXPECT_EQ(testing::TreeStateOf(*repo_).files, files.files);

  app_->openCommitReword(repo_->Head(), "newest");
  app_->rebaseRewordText = "newest, reworded";
  app_->saveCommitReword();
  host_.Drain();
  EXPECT_EQ(subjects(base + "..HEAD"), "older, reworded\nnewest, reworded\n");
}

}  // namespace
}  // namespace larkspire::views
