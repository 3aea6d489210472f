// Restoring files from a stash or a commit, and the partial stash from the
// diff, over the real Git service and snapshot store: what lands in the work
// tree, what the undo notice offers, and that its undo puts every byte, mode
// and index entry back, all snapshots of a several-file restore included.
// The undo is the recovery feature's and the partial stash the stashes
// feature's: these run in the whole window.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "testing/numbered_lines.h"
#include "testing/test_helpers.h"
#include "testing/tree_state.h"
#include "views/git_app_fixture.h"
#include "views/recovery/requests.h"
#include "views/workbench/commit_bar.h"
#include "views/workbench/confirms.h"
#include "views/workbench/requests.h"

namespace larkspire::views {
namespace {

namespace L = locales;
namespace fs = std::filesystem;

class RestoreTest : public GitAppTest {
 protected:
  void accept() {
    ASSERT_TRUE(app_->confirmOpen());
    app_->confirmAccept();
    host_.Drain();
  }

  // a.txt, b.sh (executable) and c.txt changed in a stash, then changed
  // again differently in the work tree.
  std::string stashThreeFiles() {
    repo_.CommitFile("a.txt", "a\n", "a");
    repo_.Write("b.sh", "#!/bin/sh\n");
    EXPECT_EQ(::chmod(repo_.Path("b.sh").c_str(), 0755), 0);
    repo_.Commit("b");
    repo_.CommitFile("c.txt", "c\n", "c");
    repo_.Write("a.txt", "a stashed\n");
    repo_.Write("b.sh", "#!/bin/sh\necho stashed\n");
    repo_.Write("c.txt", "c stashed\n");
    repo_.Git({"stash", "push", "-q"});
    repo_.Write("a.txt", "a mine\n");
    repo_.Write("b.sh", "#!/bin/sh\necho mine\n");
    repo_.Write("c.txt", "c mine\n");
    repo_.Git({"add", "c.txt"});
    return "stash@{0}";
  }

  int stashCount() {
    const std::string list = repo_.Git({"stash", "list"});
    return static_cast<int>(std::count(list.begin(), list.end(), '\n'));
  }

  testing::TempRepo repo_;
};

TEST_F(RestoreTest, SeveralStashFilesAreUndoneTogetherNewestFirst) {
  const std::string ref = stashThreeFiles();
  open(repo_.Root());
  const testing::TreeState before = testing::TreeStateOf(repo_);

  app_->requestRestoreStashFiles(ref, {"a.txt", "b.sh", "c.txt"});
  EXPECT_TRUE(app_->confirming<workbench::ConfirmRestoreStashFiles>());
  EXPECT_TRUE(host_.tasks.empty() || host_.tasks.back() != "git.stash.restore-paths");
  accept();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchStashFilesRestored("3"));
  EXPECT_EQ(repo_.Read("a.txt"), "a stashed\n");
  EXPECT_EQ(repo_.Read("b.sh"), "#!/bin/sh\necho stashed\n");
  EXPECT_EQ(repo_.Read("c.txt"), "c stashed\n");
  EXPECT_EQ(repo_.Git({"ls-files", "-s"}), before.index) << "the index is not touched";
  // every file's snapshot is the target, the last one on top
  EXPECT_EQ(app_->gitLastSnapshot().Path, "c.txt");
  ASSERT_EQ(app_->gitUndoEarlier().size(), 2u);
  EXPECT_EQ(commitBar(*app_, base::Time::Now()).recovery,
            (recoveryHintView{L::WorkbenchStashFilesRestored("3"), L::WorkbenchUndoRestore()}));

  app_->requests.ask(recovery::RestoreLastSnapshot{});
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(testing::TreeStateOf(repo_), before)
      << "keeping only the last would leave a.txt and b.sh";
  EXPECT_TRUE(app_->gitLastSnapshot().ID.empty());
  EXPECT_TRUE(app_->gitUndoEarlier().empty());
}

TEST_F(RestoreTest, AnUndoThatPartlyFailsNamesWhatStayedAndKeepsItAsTheTarget) {
  const std::string ref = stashThreeFiles();
  open(repo_.Root());
  app_->requestRestoreStashFiles(ref, {"a.txt", "b.sh", "c.txt"});
  accept();
  ASSERT_EQ(app_->gitUndoEarlier().size(), 2u);
  const model::Snapshot aSnap = app_->gitUndoEarlier().front();
  ASSERT_EQ(aSnap.Path, "a.txt");
  // a.txt changes after the restore: its undo must not overwrite that
  repo_.Write("a.txt", "a edited after the restore\n");

  app_->restoreLastSnapshot();
  host_.Drain();
  EXPECT_EQ(app_->errorCode(), "git_restore");
  EXPECT_NE(app_->errorMsg().find(L::WorkbenchUndoNotRestored() + "\na.txt"), std::string::npos)
      << app_->errorMsg();
  EXPECT_EQ(repo_.Read("a.txt"), "a edited after the restore\n");
  EXPECT_EQ(repo_.Read("b.sh"), "#!/bin/sh\necho mine\n");
  EXPECT_EQ(repo_.Read("c.txt"), "c mine\n");
  EXPECT_EQ(app_->gitLastSnapshot().ID, aSnap.ID);
  EXPECT_TRUE(app_->gitUndoEarlier().empty());
  EXPECT_FALSE(app_->gitSnapshotAt().IsZero());
}

TEST_F(RestoreTest, OneStashFileAndAMissingOneKeepTheirTargets) {
  const std::string ref = stashThreeFiles();
  fs::remove(repo_.Path("c.txt"));
  open(repo_.Root());

  // the last file is not in the work tree: the target is the one before it
  app_->requestRestoreStashFiles(ref, {"a.txt", "b.sh", "c.txt"});
  accept();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchStashFilesRestored("3"));
  EXPECT_EQ(app_->gitLastSnapshot().Path, "b.sh");

  // a single file that does not exist: the restore succeeds, the target stays
  const std::string kept = app_->gitLastSnapshot().ID;
  fs::remove(repo_.Path("c.txt"));
  app_->requestRestoreStashFile(ref, "c.txt");
  EXPECT_TRUE(app_->confirming<workbench::ConfirmRestoreStashFile>());
  accept();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchStashFileRestored("c.txt"));
  EXPECT_EQ(repo_.Read("c.txt"), "c stashed\n");
  EXPECT_EQ(app_->gitLastSnapshot().ID, kept);

  // blanks ask nothing
  app_->requestRestoreStashFile(" ", "a.txt");
  app_->requestRestoreStashFile(ref, "  ");
  app_->requestRestoreStashFiles(ref, {});
  EXPECT_FALSE(app_->confirmOpen());
}

TEST_F(RestoreTest, AFileOfACommitIsRestoredWithoutTheIndexAndUndone) {
  const std::string first = repo_.CommitFile("a.txt", "first\n", "first");
  repo_.CommitFile("a.txt", "second\n", "second");
  repo_.Write("a.txt", "mine\n");
  open(repo_.Root());
  const testing::TreeState before = testing::TreeStateOf(repo_);

  app_->requestRestoreCommitFile(first, "a.txt");
  EXPECT_TRUE(app_->confirming<workbench::ConfirmRestoreCommitFile>());
  accept();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchCommitFileRestored(
                                  "a.txt", std::string(base::TrimSpace(first)).substr(0, 7)));
  EXPECT_EQ(repo_.Read("a.txt"), "first\n");
  EXPECT_EQ(repo_.Git({"ls-files", "-s"}), before.index);
  EXPECT_EQ(commitBar(*app_, base::Time::Now()).recovery->text,
            L::WorkbenchCommitFileRestoredSaved("a.txt"));

  app_->requests.ask(recovery::RestoreLastSnapshot{});
  host_.Drain();
  EXPECT_EQ(testing::TreeStateOf(repo_), before);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchRestored("a.txt"));
}

TEST_F(RestoreTest, TheTargetBelongsToTheRepositoryItWasTakenIn) {
  const std::string first = repo_.CommitFile("a.txt", "first\n", "first");
  repo_.CommitFile("a.txt", "second\n", "second");
  repo_.Write("a.txt", "mine\n");
  testing::TempRepo other;
  other.CommitFile("o.txt", "o\n", "o");
  open(repo_.Root());
  const std::string repoID = app_->gitRepo->ID;

  // accepted here, finished after the other repository is shown
  app_->requestRestoreCommitFile(first, "a.txt");
  app_->confirmAccept();
  app_->openRepo(other.Root());
  host_.Drain();
  ASSERT_EQ(app_->gitRepo->Root, other.Root());
  EXPECT_EQ(repo_.Read("a.txt"), "first\n") << "the restore itself ran";
  EXPECT_TRUE(app_->gitLastSnapshot().ID.empty()) << "no undo offered in the other repository";
  EXPECT_NE(app_->toastMsg(), L::WorkbenchCommitFileRestored("a.txt", first.substr(0, 7)));

  // a snapshot comes back in its own repository, whichever is shown
  const auto snaps = svc_.git->Snapshots(repoID);
  ASSERT_TRUE(snaps.has_value());
  ASSERT_FALSE(snaps->empty());
  app_->replaceUndoTarget({snaps->front()}, base::Time::Now());
  app_->restoreLastSnapshot();
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(repo_.Read("a.txt"), "mine\n");
  EXPECT_EQ(other.Read("o.txt"), "o\n");
}

TEST_F(RestoreTest, SnapshotsThatCannotBeFoundAreNamedOnePerLineEscaped) {
  repo_.CommitFile("a.txt", "a\n", "a");
  open(repo_.Root());
  // the shared snapshot folder may hold anything: these name nothing there
  model::Snapshot newest, older;
  newest.ID = "1";
  newest.Path = "line\nfeed.txt";
  older.ID = "2";
  older.Path = "bad\xff.txt";
  ASSERT_TRUE(app_->setUndoTarget(app_->gitRepo->ID, {older, newest}));
  app_->restoreLastSnapshot();
  host_.Drain();
  EXPECT_EQ(app_->errorCode(), "git_snapshot");
  const std::string tail = "\n" + L::WorkbenchUndoNotRestored() + "\n" +
                           base::Quote("line\nfeed.txt") + "\n" + base::Quote("bad\xff.txt");
  EXPECT_TRUE(app_->errorMsg().ends_with(tail)) << app_->errorMsg();
  // both stay the target, the newest on top
  EXPECT_EQ(app_->gitLastSnapshot().ID, "1");
  ASSERT_EQ(app_->gitUndoEarlier().size(), 1u);
  EXPECT_EQ(app_->gitUndoEarlier()[0].ID, "2");
  EXPECT_EQ(repo_.Read("a.txt"), "a\n");
}

// ---- the partial stash
// --------------------------------------------------------

class StashSelectionTest : public RestoreTest {
 protected:
  void show(const std::string& path) {
    app_->selectPath(path);
    app_->gitDiffStaged = false;
    app_->loadGitDiff();
    host_.Drain();
    ASSERT_FALSE(app_->gitDiff.Hunks.empty());
  }
  int header(int hunk) {
    for (size_t i = 0; i < app_->gitDiffRows().size(); ++i) {
      if (app_->gitDiffRows()[i].header() && app_->gitDiffRows()[i].Index == hunk)
        return static_cast<int>(i);
    }
    return -1;
  }
  int added(std::string_view text) {
    for (size_t i = 0; i < app_->gitDiffRows().size(); ++i) {
      const diffRowRef& r = app_->gitDiffRows()[i];
      if (!r.header() && r.Kind == '+' && diffRowLine(app_->gitDiff, r).Text == text)
        return static_cast<int>(i);
    }
    return -1;
  }
};

TEST_F(StashSelectionTest, ChosenRowsGoIntoANewStashAndAChangedFileIsRefused) {
  repo_.CommitFile("a.txt", testing::NumberedLines(30), "base");
  repo_.Write("a.txt", testing::NumberedLines(30, {{2, "two"}, {29, "twenty-nine"}}));
  repo_.Write("new.txt", "untracked\n");
  open(repo_.Root());

  // untracked, staged side and nothing chosen are refused before any dialog
  show("new.txt");
  app_->stashHunk(0);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchStashSelectionUntracked());
  show("a.txt");
  app_->gitDiffStaged = true;
  app_->clearToast();
  app_->stashSelectedHunks();
  EXPECT_TRUE(app_->toastMsg().empty());
  app_->gitDiffStaged = false;
  app_->requests.ask(workbench::StashSelectedHunks{});
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchStashSelectionEmpty());
  EXPECT_FALSE(app_->confirmOpen());

  // one added line and the other hunk's header: two operations
  app_->chooseDiffRows(header(1), {added("two"), header(1)});
  app_->requests.ask(workbench::StashSelectedHunks{});
  const auto* stash = app_->confirming<workbench::ConfirmStashSelection>();
  ASSERT_TRUE(stash);
  EXPECT_EQ(stash->hunks, 2);
  EXPECT_EQ(stash->files, 1);
  EXPECT_EQ(stash->message, L::WorkbenchStashSelectionDefaultMessage("2"));
  ASSERT_EQ(stash->ops.size(), 2u);
  EXPECT_EQ(stash->ops[0].Hunk, 0);
  EXPECT_FALSE(stash->ops[0].Lines.empty());
  EXPECT_EQ(stash->ops[1].Hunk, 1);
  EXPECT_TRUE(stash->ops[1].Lines.empty());
  const std::string index = repo_.Git({"ls-files", "-s"});
  accept();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchStashSelectionDone("1", "stash@{0}"));
  EXPECT_TRUE(app_->gitDiffChosen.empty());
  EXPECT_EQ(stashCount(), 1);
  // only "two"'s removal partner stays; the rest moved into the stash
  EXPECT_EQ(repo_.Read("a.txt"), testing::NumberedLines(30, {{2, ""}}));
  EXPECT_EQ(repo_.Read("new.txt"), "untracked\n");
  EXPECT_EQ(repo_.Git({"ls-files", "-s"}), index);
  EXPECT_TRUE(app_->gitLastSnapshot().ID.empty()) << "a partial stash is no undo target";

  // the file changes between the dialog and its acceptance: nothing stashed
  repo_.Write("a.txt", testing::NumberedLines(30, {{2, "two"}, {29, "twenty-nine"}}));
  app_->refreshGit();
  host_.Drain();
  show("a.txt");
  app_->stashHunk(1);
  ASSERT_TRUE(app_->confirmOpen());
  repo_.Write("a.txt",
              testing::NumberedLines(30, {{2, "two"}, {20, "twenty"}, {29, "twenty-nine"}}));
  accept();
  EXPECT_EQ(app_->errorCode(), "git_stale");
  EXPECT_EQ(stashCount(), 1);
  EXPECT_EQ(repo_.Read("a.txt"),
            testing::NumberedLines(30, {{2, "two"}, {20, "twenty"}, {29, "twenty-nine"}}));
}

// The stash form's message, when typed, names a stash made from the diff.
TEST_F(StashSelectionTest, TheStashFormsMessageNamesTheStash) {
  repo_.CommitFile("a.txt", testing::NumberedLines(30), "base");
  repo_.Write("a.txt", testing::NumberedLines(30, {{2, "two"}}));
  open(repo_.Root());
  app_->gitStashMessage = "  half of it  ";
  show("a.txt");
  app_->stashHunk(0);
  ASSERT_TRUE(app_->confirming<workbench::ConfirmStashSelection>());
  EXPECT_EQ(app_->confirming<workbench::ConfirmStashSelection>()->message, "half of it");
  accept();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_NE(repo_.Git({"stash", "list", "--format=%s"}).find("half of it"), std::string::npos);
}

}  // namespace
}  // namespace larkspire::views
