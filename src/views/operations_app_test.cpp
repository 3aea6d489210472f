// Operations in progress in the whole window: an abort undone through the
// recovery feature and abort results landing after a repository switch; the
// rebase plan over the commits the history selects.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "locales/catalog_gen.h"
#include "testing/tree_state.h"
#include "views/git_app_fixture.h"
#include "views/operations/confirms.h"
#include "views/operations/operations_repo_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class OperationsRepoWindowTest : public OperationsRepoTestOn<GitAppTest> {};

TEST_F(OperationsRepoWindowTest, EachKindAbortsAndTheUndoBringsTheStopBack) {
  for (const std::string& kind : kKinds) {
    SCOPED_TRACE(kind);
    repo_.emplace();
    divergedBranches();
    open(repo_->Root());
    stop(kind);
    const testing::TreeState stopped = testing::TreeStateOf(*repo_);
    app_->requestAbortOperation();
    EXPECT_TRUE(app_->confirming<operations::ConfirmAbortOperation>());
    accept();
    EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
    EXPECT_EQ(op().Kind, "");
    EXPECT_EQ(testing::TreeStateOf(*repo_), before_);
    EXPECT_EQ(app_->toastMsg(), L::WorkbenchAbortSaved());
    ASSERT_FALSE(app_->gitLastSnapshot().ID.empty());

    // The undo puts the stopped work tree back, byte for byte.
    app_->restoreLastSnapshot();
    host_.Drain();
    EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
    EXPECT_EQ(testing::TreeStateOf(*repo_).files, stopped.files);
    // Its toast names what was undone, not the snapshot's stored message.
    EXPECT_EQ(app_->toastMsg().find("larkspire:"), std::string::npos) << app_->toastMsg();
    EXPECT_NE(app_->toastMsg().find(L::WorkbenchRecoveryActionAbort()), std::string::npos)
        << app_->toastMsg();
  }
}

TEST_F(OperationsRepoWindowTest, AbortResultsOfAnotherRepositoryStayThere) {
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
  EXPECT_EQ(app_->errorBanner().AbortCopyCmd, "");
  EXPECT_EQ(app_->errorMsg(), "");
  open(repo_->Root());
  EXPECT_EQ(app_->errorBanner().AbortCopyCmd, "git merge --abort");

  // a successful abort's undo target is not offered in the other one
  std::filesystem::remove(repo_->Path(".git/index.lock"));
  app_->clearError();
  refresh();
  app_->requestAbortOperation();
  app_->confirmAccept();
  app_->openRepo(other.Root());
  host_.Drain();
  EXPECT_TRUE(app_->gitLastSnapshot().ID.empty());
  EXPECT_NE(app_->toastMsg(), L::WorkbenchAbortSaved());
  EXPECT_EQ(
      testing::RunGit(repo_->Root(), {"rev-parse", "-q", "--verify", "MERGE_HEAD"}).ExitStatus, 1);
}

class PlanRepoWindowTest : public OperationsRepoWindowTest {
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
    ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
    EXPECT_EQ(app_->toastMsg(), L::WorkbenchInteractiveRebaseStarted());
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
      ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
    }
  }
  std::string base_;
  std::vector<std::string> hashes_;
};

TEST_F(PlanRepoWindowTest, PlanEditsMoveReorderChangeCommandsOneAtATime) {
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
  EXPECT_FALSE(app_->errorMsg().empty());
  EXPECT_FALSE(app_->rebasePlanLocked());

  app_->setRebaseTodo(3, " DROP ");
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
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

TEST_F(PlanRepoWindowTest, AutosquashMovesFixupsAndSaysWhenThereIsNone) {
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
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchRebaseAutosquashDone("1"));
  EXPECT_EQ(order(), (std::vector<std::string>{"0", "2", "1"}));
  EXPECT_EQ(words(), (std::vector<std::string>{"pick", "fixup", "pick"}));
  app_->autosquashRebaseTodos();
  host_.Drain();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchRebaseAutosquashNone());
  finish();
  EXPECT_EQ(subjects(base_ + "..HEAD"), "one\ntwo\n");
  EXPECT_EQ(repo_->Read("one.txt"), "1 fixed");
}

TEST_F(PlanRepoWindowTest, QueuedRewordIsAppliedAtTheStop) {
  startPlan();
  app_->openRebaseReword(2, plan()[2]);
  ASSERT_TRUE(app_->rebaseRewordOpen);
  EXPECT_EQ(app_->rebaseRewordHash, hashes_[2]);
  app_->rebaseRewordText = "  three, reworded  ";
  app_->saveRebaseReword();
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchRewordQueued());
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
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchRewordApplied());
  EXPECT_TRUE(app_->rebaseRewordPending.empty());
  finish();
  EXPECT_EQ(subjects(base_ + "..HEAD"), "one\ntwo\nthree, reworded\nfour\n");
}

TEST_F(PlanRepoWindowTest, RepositorySwitchForgetsQueuedRewords) {
  startPlan();
  app_->rebaseRewordPending[hashes_[1]] = "x";
  app_->openRebaseReword(0, plan()[0]);
  testing::TempRepo other;
  other.CommitFile("x.txt", "x\n", "x");
  open(other.Root());
  EXPECT_TRUE(app_->rebaseRewordPending.empty());
  EXPECT_FALSE(app_->rebaseRewordOpen);
}

}  // namespace
}  // namespace larkspire::views
