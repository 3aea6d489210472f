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
#include "views/framework/git_app_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class OperationsRepoTest : public GitAppTest {
 protected:
  // base: a.txt "base"; branch other: a.txt "theirs" (theirs_); main:
  // a.txt "ours" (ours_). Every operation below conflicts on a.txt.
  void divergedBranches() {
    repo_->CommitFile("a.txt", "base\n", "base");
    repo_->Git({"checkout", "-q", "-b", "other"});
    theirs_ = repo_->CommitFile("a.txt", "theirs\n", "theirs");
    repo_->Git({"checkout", "-q", "main"});
    ours_ = repo_->CommitFile("a.txt", "ours\n", "ours");
  }
  // Stops an operation of kind in the conflict; the state before it in before_.
  void stop(const std::string& kind) {
    before_ = testing::TreeStateOf(*repo_);
    std::vector<std::string> args;
    if (kind == "merge") args = {"merge", "-q", "other"};
    if (kind == "rebase") args = {"rebase", "other"};
    if (kind == "cherry-pick") args = {"cherry-pick", theirs_};
    if (kind == "revert") args = {"revert", "--no-edit", theirs_};
    if (kind == "am") {
      repo_->Write(".git/t.patch", repo_->Git({"format-patch", "-1", "--stdout", theirs_}));
      args = {"am", "-3", repo_->Path(".git/t.patch")};
    }
    ASSERT_NE(testing::RunGit(repo_->Root(), args).ExitStatus, 0) << kind;
    refresh();
    ASSERT_TRUE(app_->gitStatus);
    ASSERT_EQ(app_->gitStatus->Operation.Kind, kind);
  }
  void refresh() {
    app_->refreshGit();
    host_.Drain();
  }
  void accept() {
    ASSERT_TRUE(app_->confirmOpen);
    app_->confirmAccept();
    host_.Drain();
  }
  const model::Operation& op() { return app_->gitStatus->Operation; }
  std::string subjects(const std::string& range) {
    return repo_->Git({"log", "--format=%s", "--reverse", range});
  }

  std::optional<testing::TempRepo> repo_{std::in_place};
  std::string theirs_, ours_;
  testing::TreeState before_;
};

const std::vector<std::string> kKinds = {"merge", "rebase", "cherry-pick", "revert", "am"};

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
    EXPECT_FALSE(app_->errorMsg.empty());
    EXPECT_EQ(op().Kind, kind);

    repo_->Write("a.txt", "resolved\n");
    repo_->Git({"add", "a.txt"});
    refresh();
    app_->continueOperation();
    host_.Drain();
    EXPECT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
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
    EXPECT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
    EXPECT_EQ(app_->toastMsg, L::WorkbenchOperationSkipped());
    EXPECT_EQ(op().Kind, "");
    // The only step is gone: a rebase ends on the other branch, the rest
    // where they started.
    EXPECT_EQ(repo_->Head(), kind == "rebase" ? theirs_ : ours_);
    EXPECT_EQ(repo_->Git({"status", "--porcelain"}), "");
  }
}

TEST_F(OperationsRepoTest, EachKindAbortsAndTheUndoBringsTheStopBack) {
  for (const std::string& kind : kKinds) {
    SCOPED_TRACE(kind);
    repo_.emplace();
    divergedBranches();
    open(repo_->Root());
    stop(kind);
    const testing::TreeState stopped = testing::TreeStateOf(*repo_);
    app_->requestAbortOperation();
    EXPECT_EQ(app_->confirmKind, "abort-operation");
    accept();
    EXPECT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
    EXPECT_EQ(op().Kind, "");
    EXPECT_EQ(testing::TreeStateOf(*repo_), before_);
    EXPECT_EQ(app_->toastMsg, L::WorkbenchAbortSaved());
    ASSERT_FALSE(app_->gitLastSnapshot.ID.empty());

    // The undo puts the stopped work tree back, byte for byte.
    app_->restoreLastSnapshot();
    host_.Drain();
    EXPECT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
    EXPECT_EQ(testing::TreeStateOf(*repo_).files, stopped.files);
    // Its toast names what was undone, not the snapshot's stored message.
    EXPECT_EQ(app_->toastMsg.find("larkspire:"), std::string::npos) << app_->toastMsg;
    EXPECT_NE(app_->toastMsg.find(L::WorkbenchRecoveryActionAbort()), std::string::npos)
        << app_->toastMsg;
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
  EXPECT_EQ(app_->errorCode, "git_locked");
  EXPECT_EQ(app_->abortCopyCmd, "git cherry-pick --abort");
  EXPECT_EQ(op().Kind, "cherry-pick");
  // The copy command survives the status reads that follow.
  refresh();
  EXPECT_EQ(app_->abortCopyCmd, "git cherry-pick --abort");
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
  EXPECT_EQ(app_->errorMsg, L::WorkbenchAbortFailed());
  EXPECT_EQ(app_->errorCode, "git");
  EXPECT_EQ(app_->abortCopyCmd, "git cherry-pick --abort");
  EXPECT_TRUE(app_->gitLastSnapshot.ID.empty());
}

TEST_F(OperationsRepoTest, AbortResultsOfAnotherRepositoryStayThere) {
  testing::TempRepo other;
  other.CommitFile("x.txt", "x\n", "x");
  divergedBranches();
  open(repo_->Root());

  // a failed abort lands in its own repository's banner, not the shown one
  stop("merge");
  repo_->Write(".git/index.lock", "");
  app_->requestAbortOperation();
  app_->confirmAccept();  // the work ran; its result waits
  app_->openRepo(other.Root());
  host_.Drain();
  EXPECT_EQ(app_->abortCopyCmd, "");
  EXPECT_EQ(app_->errorMsg, "");
  open(repo_->Root());
  EXPECT_EQ(app_->abortCopyCmd, "git merge --abort");

  // a successful abort's undo target is not offered in the other one
  std::filesystem::remove(repo_->Path(".git/index.lock"));
  app_->clearError();
  refresh();
  app_->requestAbortOperation();
  app_->confirmAccept();
  app_->openRepo(other.Root());
  host_.Drain();
  EXPECT_TRUE(app_->gitLastSnapshot.ID.empty());
  EXPECT_NE(app_->toastMsg, L::WorkbenchAbortSaved());
  EXPECT_EQ(
      testing::RunGit(repo_->Root(), {"rev-parse", "-q", "--verify", "MERGE_HEAD"}).ExitStatus, 1);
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
  EXPECT_EQ(app_->confirmResetHash, tip);
  accept();
  EXPECT_EQ(app_->toastMsg, L::WorkbenchBisectStarted());
  EXPECT_EQ(op().Kind, "bisect");
  EXPECT_EQ(app_->operationHint(), L::WorkbenchOperationHintBisect());
  // a mark refused before Git keeps its banner: no status read clears it
  app_->bisectMark("maybe");
  host_.Drain();
  EXPECT_EQ(app_->errorCode, "validation");
  EXPECT_FALSE(app_->errorMsg.empty());
  // the commit menu's mark of a chosen commit
  app_->bisectMarkRev(first, "good");
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_EQ(app_->toastMsg, L::WorkbenchBisectMarked("good"));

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
    ASSERT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  }
  EXPECT_LE(marks, 8);
  EXPECT_EQ(repo_->Git({"rev-parse", "refs/bisect/bad"}), culprit + "\n");

  app_->requestAbortOperation();
  accept();
  EXPECT_EQ(op().Kind, "");
  EXPECT_EQ(repo_->Head(), tip);
  EXPECT_EQ(repo_->Git({"symbolic-ref", "--short", "HEAD"}), "main\n");
}

class PlanRepoTest : public OperationsRepoTest {
 protected:
  // base, then one, two, three, four on main; the interactive rebase starts
  // before "one".
  void startPlan() {
    base_ = repo_->CommitFile("base.txt", "b\n", "base");
    for (const char* name : {"one", "two", "three", "four"}) {
      hashes_.push_back(repo_->CommitFile(std::string(name) + ".txt", name, name));
    }
    open(repo_->Root());
    app_->gitCommitSelection = {hashes_[1], hashes_[2]};
    app_->requestInteractiveRebase({base_});
    accept();
    ASSERT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
    EXPECT_EQ(app_->toastMsg, L::WorkbenchInteractiveRebaseStarted());
    // the history's selection named commits the rebase rewrites
    EXPECT_TRUE(app_->gitCommitSelection.empty());
    ASSERT_EQ(op().Kind, "rebase");
    ASSERT_EQ(plan().size(), 4u);
  }
  const std::vector<std::string>& plan() { return app_->rebasePlan(); }
  std::vector<std::string> words() {
    std::vector<std::string> out;
    for (const std::string& l : plan()) out.push_back(planCommandWord(l));
    return out;
  }
  std::vector<std::string> order() {
    std::vector<std::string> out;
    for (const std::string& l : plan()) {
      auto it = std::ranges::find(hashes_, planLineHash(l));
      out.push_back(it == hashes_.end() ? planLineHash(l) : std::to_string(it - hashes_.begin()));
    }
    return out;
  }
  void finish() {
    while (op().Kind == "rebase") {
      app_->continueOperation();
      host_.Drain();
      ASSERT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
    }
  }
  std::string base_;
  std::vector<std::string> hashes_;
};

TEST_F(PlanRepoTest, PlanEditsMoveReorderChangeCommandsOneAtATime) {
  startPlan();
  EXPECT_EQ(planLineHash(plan()[0]), hashes_[0]);  // the chosen commit comes first

  // ↓ on the first entry; the edits asked for before its status lands are
  // dropped, not run against the old positions
  host_.tasks.clear();
  app_->moveRebaseTodo(0, +1);
  EXPECT_TRUE(app_->rebasePlanLocked());
  app_->moveRebaseTodo(0, +1);
  app_->reorderRebaseTodo(3, 0);
  app_->setRebaseTodo(1, "drop");
  app_->autosquashRebaseTodos();
  host_.Drain();
  EXPECT_FALSE(app_->rebasePlanLocked());
  EXPECT_EQ(std::ranges::count_if(host_.tasks,
                                  [](const std::string& t) { return t.starts_with("git.rebase"); }),
            1);
  EXPECT_EQ(order(), (std::vector<std::string>{"1", "0", "2", "3"}));

  // drag the last onto the first; onto itself or just below: nothing runs
  host_.tasks.clear();
  app_->reorderRebaseTodo(2, 2);
  app_->reorderRebaseTodo(2, 3);
  EXPECT_TRUE(host_.tasks.empty());
  app_->reorderRebaseTodo(3, 0);
  host_.Drain();
  EXPECT_EQ(order(), (std::vector<std::string>{"3", "1", "0", "2"}));
  app_->moveRebaseTodo(0, -1);  // Git's refusal reaches the banner
  host_.Drain();
  EXPECT_FALSE(app_->errorMsg.empty());
  EXPECT_FALSE(app_->rebasePlanLocked());

  app_->setRebaseTodo(3, " DROP ");
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_EQ(host_.tasks.back(), "git.status");
  EXPECT_NE(std::ranges::find(host_.tasks, "git.rebase.todo.drop"), host_.tasks.end());
  app_->setRebaseTodo(1, "fixup");
  host_.Drain();
  EXPECT_EQ(words(), (std::vector<std::string>{"pick", "fixup", "pick", "drop"}));

  finish();
  // four, two folded into it, one; three dropped
  EXPECT_EQ(subjects(base_ + "..HEAD"), "four\none\n");
  EXPECT_EQ(
      repo_->Git({"show", "--stat", "--format=", "HEAD~1"}).find("two.txt") != std::string::npos,
      true);
  EXPECT_FALSE(std::filesystem::exists(repo_->Path("three.txt")));
}

TEST_F(PlanRepoTest, AutosquashMovesFixupsAndSaysWhenThereIsNone) {
  base_ = repo_->CommitFile("base.txt", "b\n", "base");
  hashes_.push_back(repo_->CommitFile("one.txt", "1", "one"));
  hashes_.push_back(repo_->CommitFile("two.txt", "2", "two"));
  hashes_.push_back(repo_->CommitFile("one.txt", "1 fixed", "fixup! one"));
  open(repo_->Root());
  app_->requestInteractiveRebase({base_});
  accept();
  ASSERT_EQ(op().Kind, "rebase");
  app_->autosquashRebaseTodos();
  host_.Drain();
  EXPECT_EQ(app_->toastMsg, L::WorkbenchRebaseAutosquashDone("1"));
  EXPECT_EQ(order(), (std::vector<std::string>{"0", "2", "1"}));
  EXPECT_EQ(words(), (std::vector<std::string>{"pick", "fixup", "pick"}));
  app_->autosquashRebaseTodos();
  host_.Drain();
  EXPECT_EQ(app_->toastMsg, L::WorkbenchRebaseAutosquashNone());
  finish();
  EXPECT_EQ(subjects(base_ + "..HEAD"), "one\ntwo\n");
  EXPECT_EQ(repo_->Read("one.txt"), "1 fixed");
}

TEST_F(PlanRepoTest, QueuedRewordIsAppliedAtTheStop) {
  startPlan();
  app_->openRebaseReword(2, plan()[2]);
  ASSERT_TRUE(app_->rebaseRewordOpen);
  EXPECT_EQ(app_->rebaseRewordHash, hashes_[2]);
  app_->rebaseRewordText = "  three, reworded  ";
  app_->saveRebaseReword();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_EQ(app_->toastMsg, L::WorkbenchRewordQueued());
  EXPECT_FALSE(app_->rebaseRewordOpen);
  EXPECT_EQ(app_->rebaseRewordPending.at(hashes_[2]), "three, reworded");
  EXPECT_EQ(words()[2], "edit");

  app_->continueOperation();
  host_.Drain();
  ASSERT_EQ(op().Kind, "rebase");
  ASSERT_TRUE(op().EditStop);
  EXPECT_TRUE(app_->rewordQueuedFor(op().Stopped));
  app_->applyRebaseReword(op().Stopped);
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_EQ(app_->toastMsg, L::WorkbenchRewordApplied());
  EXPECT_TRUE(app_->rebaseRewordPending.empty());
  finish();
  EXPECT_EQ(subjects(base_ + "..HEAD"), "one\ntwo\nthree, reworded\nfour\n");
}

TEST_F(PlanRepoTest, RepositorySwitchForgetsQueuedRewords) {
  startPlan();
  app_->rebaseRewordPending[hashes_[1]] = "x";
  app_->openRebaseReword(0, plan()[0]);
  testing::TempRepo other;
  other.CommitFile("x.txt", "x\n", "x");
  open(other.Root());
  EXPECT_TRUE(app_->rebaseRewordPending.empty());
  EXPECT_FALSE(app_->rebaseRewordOpen);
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
  ASSERT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_EQ(app_->toastMsg, L::WorkbenchRewordCommitDone());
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
