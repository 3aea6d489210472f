// The commit over real repositories: the checks before it, the Git LFS
// confirmation, what a success and a failure leave behind, the message
// loads (amend prefill, template, recent messages) and their races with a
// repository switch.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/session/part_fixture.h"
#include "views/session/repo_memory.h"
#include "views/workbench/changes_pane.h"
#include "views/workbench/commit_bar.h"
#include "views/workbench/commit_fixture.h"
#include "views/workbench/confirms.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

constexpr const char* kLFSPointer =
    "version https://git-lfs.github.com/spec/v1\n"
    "oid sha256:4d7a214614ab2935c943f9e0ff69d22eadbb8f32b1258daaa5e2ca24d17e2393\n"
    "size 12345\n";

class CommitTest : public CommitTestOn<GitPartTest<WorkbenchPart, registerWorkbench>> {};

// Every refusal sets only the banner's text; the code of a banner already
// shown stays. The commits that may run do, with nothing staged.
TEST_F(CommitTest, ChecksBeforeACommit) {
  struct Case {
    const char* name;
    std::string message;
    bool stage = false;   // a change staged
    bool change = false;  // a change left unstaged
    bool stageAll = false;
    bool amend = false;
    std::string banner;  // empty: the commit runs
  } cases[] = {
      {"empty message", "", true, false, false, false, L::WorkbenchCommitEmpty()},
      {"blank message", " \n\t\r\n ", true, false, false, false, L::WorkbenchCommitEmpty()},
      {"nothing staged", "Change a", false, true, false, false, L::WorkbenchNothingStaged()},
      {"stage-all takes the change", "Change a", false, true, true, false, ""},
      {"amend with nothing staged rewords", "Reworded", false, false, false, true, ""},
      {"staged", "Change a", true, false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.tasks.clear();
    testing::TempRepo repo;
    identity(repo);
    repo.CommitFile("a.txt", "a\n", "Add a");
    if (c.stage || c.change) repo.Write("a.txt", "changed\n");
    if (c.stage) repo.Git({"add", "a.txt"});
    ASSERT_NO_FATAL_FAILURE(openWith(repo, c.message));
    app_->gitStageAll = c.stageAll;
    app_->gitAmend = c.amend;
    app_->ShowError(app_->errorMsg(), "git_hook");  // a banner shown before
    app_->commit();
    drain();
    if (!c.banner.empty()) {
      EXPECT_EQ(app_->errorMsg(), c.banner);
      EXPECT_EQ(app_->errorCode(), "git_hook");
      EXPECT_EQ(commitCount(repo), 1);
      EXPECT_EQ(tasksNamed("git.commit"), 0u);
      continue;
    }
    EXPECT_EQ(app_->errorMsg(), "");
    EXPECT_EQ(headMessage(repo), base::TrimSpace(c.message));
    EXPECT_EQ(commitCount(repo), c.amend ? 1 : 2);
    EXPECT_EQ(trimmed(repo.Git({"status", "--porcelain"})), "");
    // An amend counts no staged file as the commit's own.
    const std::string made = app_->lastCommit().Short;
    EXPECT_EQ(app_->toastMsg(),
              c.amend ? L::WorkbenchAmendDone(made) : L::WorkbenchCommitDone(1, made));
  }
}

TEST_F(CommitTest, OperationInProgressAndBareRepositoryAreRefused) {
  // A merge stopped on a conflict.
  repo_.Git({"switch", "-q", "-c", "topic"});
  repo_.CommitFile("a.txt", "topic\n", "Topic");
  repo_.Git({"switch", "-q", "main"});
  repo_.CommitFile("a.txt", "main\n", "Main");
  testing::RunGit(repo_.Root(), {"merge", "topic"});
  ASSERT_NO_FATAL_FAILURE(openWith(repo_, "Merge topic"));
  ASSERT_FALSE(app_->gitStatus->Operation.Kind.empty());
  app_->gitStageAll = true;
  app_->commit();
  drain();
  EXPECT_EQ(app_->errorMsg(), L::WorkbenchOperationBusy());
  EXPECT_EQ(commitCount(repo_), 2);

  testing::TempRepo bare(true);
  open(bare.Root());
  ASSERT_TRUE(app_->gitRepo && app_->gitRepo->Bare);
  app_->gitCommitMessage = "Anything";
  app_->gitAmend = true;
  app_->commit();
  EXPECT_EQ(app_->errorCode(), "git_bare");
  EXPECT_EQ(app_->errorMsg(), L::ErrorsGitBare());
  EXPECT_EQ(tasksNamed("git.commit"), 0u);
}

// A Git LFS pointer asks first, staged or taken by stage-all; confirming
// commits without skipping hooks.
TEST_F(CommitTest, LFSPointersAskForConfirmation) {
  for (bool stageAll : {false, true}) {
    SCOPED_TRACE(stageAll ? "stage-all" : "staged");
    testing::TempRepo repo;
    identity(repo);
    repo.CommitFile("a.txt", "a\n", "Add a");
    repo.Write("model.bin", kLFSPointer);
    if (!stageAll) repo.Git({"add", "model.bin"});
    ASSERT_NO_FATAL_FAILURE(openWith(repo, "Add the model"));
    app_->gitStageAll = stageAll;
    ASSERT_TRUE(app_->hasStagedLFS());
    app_->commit();
    drain();
    EXPECT_TRUE(app_->confirmOpen());
    EXPECT_TRUE(app_->confirming<workbench::ConfirmCommitLFS>());
    EXPECT_EQ(commitCount(repo), 1);
    app_->confirmAccept();
    drain();
    EXPECT_EQ(commitCount(repo), 2);
    EXPECT_EQ(headMessage(repo), "Add the model");
  }
  // An unstaged pointer without stage-all is not committed: no question.
  repo_.Write("model.bin", kLFSPointer);
  repo_.Write("a.txt", "changed\n");
  repo_.Git({"add", "a.txt"});
  ASSERT_NO_FATAL_FAILURE(openWith(repo_, "Change a"));
  EXPECT_FALSE(app_->hasStagedLFS());
  app_->commit();
  drain();
  EXPECT_FALSE(app_->confirmOpen());
  EXPECT_EQ(commitCount(repo_), 2);
}

TEST_F(CommitTest, AmendFillsABlankMessageFromHeadOnceAndNeverOverwrites) {
  ASSERT_NO_FATAL_FAILURE(openWith(repo_, ""));
  app_->setGitAmend(true);
  drain();
  EXPECT_EQ(app_->gitCommitMessage, "Add a\n\nThe first file.");

  // Off and on again with a message: nothing is asked, nothing replaced.
  app_->gitCommitMessage = "My own words";
  const size_t asked = tasksNamed("git.amend-prefill");
  app_->setGitAmend(false);
  app_->setGitAmend(true);
  drain();
  EXPECT_EQ(tasksNamed("git.amend-prefill"), asked);
  EXPECT_EQ(app_->gitCommitMessage, "My own words");

  // Amend switched off before the answer: the message stays blank.
  app_->gitCommitMessage = "";
  app_->gitAmend = false;
  app_->setGitAmend(true);
  app_->setGitAmend(false);
  drain();
  EXPECT_EQ(app_->gitCommitMessage, "");
}

TEST_F(CommitTest, RecentMessagesAreListedShortAndChosenWhole) {
  const std::string long65(65, 'x');
  for (int i = 0; i < 13; ++i) {
    repo_.CommitFile("c.txt", std::to_string(i), "Change " + std::to_string(i));
  }
  ASSERT_NO_FATAL_FAILURE(openWith(repo_, ""));
  app_->ensureRecentMessages();
  drain();
  ASSERT_EQ(app_->gitRecentMessages.size(), 12u);
  EXPECT_EQ(app_->gitRecentMessages[0], "Change 12");
  const std::string label = recentMessageLabel(11, app_->gitRecentMessages[11]);
  EXPECT_EQ(app_->gitRecentMessages[11], "Change 1");
  EXPECT_EQ(label, "12. Change 1");

  // Asked again once a commit made the list old.
  app_->gitRecentMessageRepo.clear();
  repo_.CommitFile("c.txt", "more", "Change 13");
  for (int i = 0; i < 2; ++i)
    repo_.CommitFile("c.txt", "x" + std::to_string(i), long65 + "\n\nBody");
  app_->ensureRecentMessages();
  drain();
  ASSERT_EQ(app_->gitRecentMessages.size(), 12u);
  EXPECT_EQ(recentMessageLabel(0, app_->gitRecentMessages[0]), "1. " + std::string(64, 'x') + "…");
  app_->chooseRecentMessage(0);
  EXPECT_EQ(app_->gitCommitMessage, long65 + "\n\nBody");
}

// The list read once takes the commit made here at its top without a
// reread; an amend, which replaced the newest message, has it read again.
TEST_F(CommitTest, RecentMessagesTakeTheNewCommit) {
  for (int i = 0; i < 12; ++i) {
    repo_.CommitFile("c.txt", std::to_string(i), "Change " + std::to_string(i));
  }
  ASSERT_NO_FATAL_FAILURE(openWith(repo_, ""));
  app_->ensureRecentMessages();
  drain();
  ASSERT_EQ(app_->gitRecentMessages.size(), 12u);
  host_.tasks.clear();

  struct Case {
    const char* name;
    std::function<void()> commit;
    std::string top, next;
    size_t reads;  // recent-message reads the commit costs
  } cases[] = {
      {"made here",
       [&] {
         repo_.Write("c.txt", "here");
         repo_.Git({"add", "c.txt"});
         app_->refreshGit();
         drain();
         app_->gitCommitMessage = "  Made here\n\nwith a body  \n";
         app_->commit();
       },
       "Made here\n\nwith a body", "Change 11", 0},
      {"amended here",
       [&] {
         app_->gitAmend = true;
         app_->gitCommitMessage = "Amended here";
         app_->commit();
       },
       "Amended here", "Change 11", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.tasks.clear();
    c.commit();
    drain();
    app_->refreshGit();
    drain();
    app_->ensureRecentMessages();
    drain();
    EXPECT_EQ(tasksNamed("git.recent-messages"), c.reads);
    ASSERT_EQ(app_->gitRecentMessages.size(), 12u);
    EXPECT_EQ(app_->gitRecentMessages[0], c.top);
    EXPECT_EQ(app_->gitRecentMessages[1], c.next);
  }
}

}  // namespace
}  // namespace larkspire::views
