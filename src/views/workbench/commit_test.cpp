// The commit over real repositories: the checks before it, the Git LFS
// confirmation, what a success and a failure leave behind, the message
// loads (amend prefill, template, recent messages) and their races with a
// repository switch.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/git_app_fixture.h"
#include "views/session/repo_memory.h"
#include "views/workbench/changes_pane.h"
#include "views/workbench/commit_bar.h"

namespace larkspire::views {
namespace {

namespace L = locales;

constexpr const char* kLFSPointer =
    "version https://git-lfs.github.com/spec/v1\n"
    "oid sha256:4d7a214614ab2935c943f9e0ff69d22eadbb8f32b1258daaa5e2ca24d17e2393\n"
    "size 12345\n";

void identity(const testing::TempRepo& repo) {
  repo.Git({"config", "user.name", "Tester"});
  repo.Git({"config", "user.email", "tester@example.com"});
}

std::string trimmed(const std::string& s) {
  return std::string(base::TrimSpace(s));
}

int commitCount(const testing::TempRepo& repo) {
  return std::stoi(trimmed(repo.Git({"rev-list", "--count", "HEAD"})));
}

std::string headMessage(const testing::TempRepo& repo) {
  return trimmed(repo.Git({"log", "-1", "--format=%B"}));
}

class CommitTest : public GitAppTest {
 protected:
  CommitTest() {
    identity(repo_);
    repo_.CommitFile("a.txt", "a\n", "Add a\n\nThe first file.");
  }

  void drain() {
    while (host_.Drain() > 0) {
    }
  }

  // Opens repo with the message typed into the bar.
  void openWith(const testing::TempRepo& repo, std::string message) {
    open(repo.Root());
    ASSERT_TRUE(app_->repoReady());
    ASSERT_TRUE(app_->gitStatus);
    app_->gitCommitMessage = std::move(message);
  }

  size_t tasksNamed(std::string_view name) const {
    return static_cast<size_t>(std::count(host_.tasks.begin(), host_.tasks.end(), name));
  }

  testing::TempRepo repo_;
};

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
    app_->errorCode = "git_hook";  // a banner shown before
    app_->commit();
    drain();
    if (!c.banner.empty()) {
      EXPECT_EQ(app_->errorMsg, c.banner);
      EXPECT_EQ(app_->errorCode, "git_hook");
      EXPECT_EQ(commitCount(repo), 1);
      EXPECT_EQ(tasksNamed("git.commit"), 0u);
      continue;
    }
    EXPECT_EQ(app_->errorMsg, "");
    EXPECT_EQ(headMessage(repo), base::TrimSpace(c.message));
    EXPECT_EQ(commitCount(repo), c.amend ? 1 : 2);
    EXPECT_EQ(trimmed(repo.Git({"status", "--porcelain"})), "");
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
  EXPECT_EQ(app_->errorMsg, L::WorkbenchOperationBusy());
  EXPECT_EQ(commitCount(repo_), 2);

  testing::TempRepo bare(true);
  open(bare.Root());
  ASSERT_TRUE(app_->gitRepo && app_->gitRepo->Bare);
  app_->gitCommitMessage = "Anything";
  app_->gitAmend = true;
  app_->commit();
  EXPECT_EQ(app_->errorCode, "git_bare");
  EXPECT_EQ(app_->errorMsg, L::ErrorsGitBare());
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
    EXPECT_TRUE(app_->confirmOpen);
    EXPECT_EQ(app_->confirmKind, "commit-lfs");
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
  EXPECT_FALSE(app_->confirmOpen);
  EXPECT_EQ(commitCount(repo_), 2);
}

TEST_F(CommitTest, ASuccessEmptiesTheMessageAndItsDraftAndKeepsTheCommit) {
  repo_.Write("b.txt", "b\n");
  repo_.Git({"add", "b.txt"});
  ASSERT_NO_FATAL_FAILURE(openWith(repo_, "  Add b\n\nWith a body.  \n"));
  app_->saveCommitDraft();
  ASSERT_TRUE(app_->commitDrafts.contains(app_->commitDraftKey));
  app_->gitRecentMessageRepo = app_->gitRepo->ID;
  app_->gitAmend = false;
  app_->errorMsg = "an old failure";
  app_->errorCode = "git_hook";

  app_->commitWithOptions(false);
  EXPECT_TRUE(app_->gitCommitBusy);
  app_->commitWithOptions(false);  // a second press while it runs
  drain();
  EXPECT_EQ(tasksNamed("git.commit"), 1u);

  EXPECT_FALSE(app_->gitCommitBusy);
  EXPECT_EQ(headMessage(repo_), "Add b\n\nWith a body.");
  EXPECT_EQ(app_->gitCommitMessage, "");
  EXPECT_FALSE(app_->commitDrafts.contains(app_->commitDraftKey));
  EXPECT_EQ(app_->gitRecentMessageRepo, "");
  EXPECT_EQ(app_->errorMsg, "");
  EXPECT_EQ(app_->lastCommit().Hash, trimmed(repo_.Head()));
  EXPECT_EQ(app_->lastCommit().Files, 1);
  EXPECT_FALSE(app_->lastCommitAt().IsZero());
  EXPECT_EQ(app_->toastMsg, L::WorkbenchCommitDone(1, app_->lastCommit().Short));
  // The status was read again: nothing left staged.
  ASSERT_TRUE(app_->gitStatus);
  EXPECT_EQ(app_->gitStatus->Staged, 0);
  // The hint shows for this repository, and the clean tree names the commit.
  EXPECT_TRUE(commitBar(*app_, base::Time::Now()).commitHint);
  EXPECT_EQ(cleanTreeHint(*app_), L::WorkbenchEmptyTreeHint(app_->lastCommit().Short));
}

TEST_F(CommitTest, AFailureKeepsMessageOptionsAndDraft) {
  testing::TempRepo repo;  // no identity
  repo.CommitFile("a.txt", "a\n", "Add a");
  repo.Write("a.txt", "changed\n");
  ASSERT_NO_FATAL_FAILURE(openWith(repo, "Change a"));
  app_->saveCommitDraft();
  app_->gitStageAll = true;
  app_->gitAmend = false;
  app_->gitSignoff = true;
  app_->commit();
  drain();
  EXPECT_EQ(app_->errorCode, "git_identity");
  EXPECT_EQ(app_->errorMsg, L::ErrorsGitIdentity());
  EXPECT_EQ(app_->gitCommitMessage, "Change a");
  EXPECT_TRUE(app_->gitSignoff);
  EXPECT_EQ(app_->commitDrafts[app_->commitDraftKey], "Change a");
  EXPECT_FALSE(app_->gitCommitBusy);
  EXPECT_TRUE(app_->lastCommitAt().IsZero());
  // The index was left as it was.
  EXPECT_EQ(trimmed(repo.Git({"diff", "--cached", "--name-only"})), "");
}

// A commit started in one repository finishes after a switch to another:
// the other repository's text and draft stay; the committed message's own
// draft goes, and the commit box is emptied only while it holds that draft.
TEST_F(CommitTest, ASwitchWhileCommittingClearsOnlyTheCommittedDraft) {
  for (bool remembered : {false, true}) {
    SCOPED_TRACE(remembered ? "switch from the memory" : "switch to a fresh open");
    testing::TempRepo a, b;
    identity(a);
    a.CommitFile("a.txt", "a\n", "Add a");
    b.CommitFile("b.txt", "b\n", "Add b");
    if (remembered) {
      open(b.Root());
      app_->gitCommitMessage = "draft for b";
    }
    a.Write("a.txt", "changed\n");
    a.Git({"add", "a.txt"});
    ASSERT_NO_FATAL_FAILURE(openWith(a, "Change a"));
    const std::string keyA = app_->commitDraftKey;
    const std::string keyB = repoMemoryKey(b.Root());
    app_->commitDrafts[keyB] = "draft for b";

    app_->commit();  // the work ran; its completion waits
    app_->openRepo(b.Root());
    // Either way of switching shows b's own draft.
    EXPECT_EQ(app_->gitCommitMessage, "draft for b");
    drain();

    EXPECT_EQ(commitCount(a), 2);
    EXPECT_FALSE(app_->commitDrafts.contains(keyA));
    EXPECT_EQ(app_->commitDrafts[keyB], "draft for b");
    EXPECT_EQ(app_->gitCommitMessage, "draft for b");
    // Another repository's commit offers no undo here.
    EXPECT_FALSE(commitBar(*app_, base::Time::Now()).commitHint);
    app_->closeRepo();
    app_->commitDrafts.clear();
  }
}

// The box is filed under the folder asked for until the open resolves the
// repository's top level; the draft then belongs to that repository.
TEST_F(CommitTest, ADraftTypedWhileASubfolderOpensStaysWithItsRepository) {
  testing::TempRepo other;
  other.CommitFile("b.txt", "b\n", "Add b");
  repo_.CommitFile("src/c.txt", "c\n", "Add c");
  app_->openRepo(repo_.Path("src"));  // the open runs; its completion waits
  app_->gitCommitMessage = "typed while opening";
  drain();
  ASSERT_TRUE(app_->repoReady());
  EXPECT_EQ(app_->commitDraftKey, repoMemoryKey(repo_.Root()));
  open(other.Root());
  EXPECT_EQ(app_->gitCommitMessage, "");
  open(repo_.Root());
  EXPECT_EQ(app_->gitCommitMessage, "typed while opening");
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

// The prefill asked in one repository never fills another one's box, from
// a fresh open or from the memory.
TEST_F(CommitTest, AmendPrefillOfASwitchedAwayRepositoryIsDropped) {
  for (bool remembered : {false, true}) {
    SCOPED_TRACE(remembered ? "switch from the memory" : "switch to a fresh open");
    testing::TempRepo b;
    b.CommitFile("b.txt", "b\n", "Add b");
    if (remembered) open(b.Root());
    ASSERT_NO_FATAL_FAILURE(openWith(repo_, ""));
    app_->setGitAmend(true);  // the work ran; its completion waits
    app_->openRepo(b.Root());
    drain();
    EXPECT_EQ(app_->gitCommitMessage, "");
    app_->closeRepo();
    app_->gitAmend = false;
  }
}

TEST_F(CommitTest, TheTemplateFillsOnlyABlankMessageOncePerRepository) {
  repo_.Write("template.txt", "Subject\n\n# Why:\n");
  repo_.Git({"config", "commit.template", "template.txt"});
  ASSERT_NO_FATAL_FAILURE(openWith(repo_, ""));
  app_->ensureCommitTemplate();
  app_->ensureCommitTemplate();
  drain();
  EXPECT_EQ(tasksNamed("git.commit-template"), 1u);
  EXPECT_EQ(app_->gitCommitMessage, "Subject\n\n# Why:\n");  // as written

  // A message typed before the template arrives is kept.
  testing::TempRepo other;
  other.CommitFile("o.txt", "o\n", "Add o");
  other.Write("t.txt", "From the template\n");
  other.Git({"config", "commit.template", "t.txt"});
  open(other.Root());
  app_->gitCommitMessage = "typed";
  app_->ensureCommitTemplate();
  drain();
  EXPECT_EQ(app_->gitCommitMessage, "typed");

  // The answer of a repository switched away from is dropped.
  app_->gitCommitMessage.clear();
  app_->commitTemplateRepo.clear();
  app_->ensureCommitTemplate();
  app_->openRepo(repo_.Root());
  app_->gitCommitMessage.clear();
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

}  // namespace
}  // namespace larkspire::views
