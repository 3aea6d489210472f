// The history in the whole window: a commit undone gives its message back to
// the workbench's commit box (also after a switch), a commit's patches and
// exports through the patches feature, the branch filter over the branches
// the branches feature loads, and a first page landing after a switch.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <typeindex>
#include <vector>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/git_app_fixture.h"
#include "views/history/blame_compare_fixture.h"
#include "views/history/commit_actions_repo_fixture.h"
#include "views/history/commit_detail.h"
#include "views/history/commit_detail_fixture.h"
#include "views/history/commit_links_fixture.h"
#include "views/history/commit_signature.h"
#include "views/history/confirms.h"
#include "views/history/history_list.h"
#include "views/history/history_list_fixture.h"
#include "views/history/requests.h"
#include "views/recovery/confirms.h"
#include "views/recovery/confirms_fixture.h"
#include "views/session/repo_memory.h"
#include "views/test_fakes.h"
#include "views/workbench/confirms.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class CommitActionsRepoWindowTest : public CommitActionsRepoTestOn<GitAppTest> {};

// An undo that lands after another repository became current leaves that
// one's message box alone.
TEST_F(CommitActionsRepoWindowTest, AnUndoLandingAfterASwitchLeavesTheOtherMessage) {
  testing::TempRepo other;
  other.CommitFile("o.txt", "o\n", "other");
  repo_.CommitFile("a.txt", "a\n", "add a");
  open(other.Root());
  open(repo_.Root());
  const std::string repoID = app_->gitRepo->ID;
  app_->requestUndoCommitHead();
  ASSERT_TRUE(app_->confirmOpen());
  app_->confirmAccept();         // the work runs; its completion waits
  app_->openRepo(other.Root());  // served from memory: shown at once
  ASSERT_NE(app_->gitRepo->ID, repoID);
  host_.Drain();
  EXPECT_EQ(subjects(1), "base");
  EXPECT_EQ(app_->gitCommitMessage, "");
}

// Undo keeps the changes staged and gives the empty message box the undone
// subject; with text in the box the text stays.
TEST_F(CommitActionsRepoWindowTest, UndoCommitKeepsChangesAndRestoresTheMessage) {
  repo_.CommitFile("a.txt", "a\n", "add a");
  const std::string head = repo_.CommitFile("b.txt", "b\n", "add b");
  open(repo_.Root());
  runMenu(head, L::WorkbenchUndoCommitMenu());
  const auto* undo = app_->confirming<history::ConfirmUndoCommit>();
  ASSERT_TRUE(undo);
  EXPECT_EQ(undo->subject, "add b");
  accept();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchCommitUndone());
  EXPECT_EQ(subjects(1), "add a");
  EXPECT_EQ(git({"diff", "--cached", "--name-only"}), "b.txt");
  EXPECT_EQ(app_->gitCommitMessage, "add b");

  app_->gitCommitMessage = "my own words";
  app_->requestUndoCommitHead();
  accept();
  EXPECT_EQ(subjects(1), "base");
  EXPECT_EQ(app_->gitCommitMessage, "my own words");
}

// A commit made elsewhere after the last one made here: the undo gives the
// message box the subject of the commit it undid, not the older one.
TEST_F(CommitActionsRepoWindowTest, UndoGivesBackTheUndoneCommitsSubject) {
  open(repo_.Root());
  repo_.Write("a.txt", "a\n");
  git({"add", "a.txt"});
  app_->refreshGit();
  drain();
  app_->gitCommitMessage = "made here";
  app_->commit();
  drain();
  ASSERT_EQ(subjects(1), "made here");
  repo_.CommitFile("b.txt", "b\n", "made elsewhere");
  ASSERT_TRUE(app_->repoChanged(app_->gitRepo->ID, {{.refs = true, .index = true}}));
  drain();
  app_->requestUndoCommitHead();
  accept();
  EXPECT_EQ(subjects(1), "made here");
  EXPECT_EQ(app_->gitCommitMessage, "made elsewhere");
}

class CommitLinksWindowTest : public CommitLinksTestOn<BlameCompareOn<WholeWindow>> {};

TEST_F(CommitLinksWindowTest, ExportsGoWhereTheSaveDialogSays) {
  open(repo_.Root());
  struct Case {
    const char* name;
    std::function<void(App&)> run;
    std::string file, task, toast;
  };
  const std::string c2 = c2_;
  const Case cases[] = {
      {"patch", [c2](App& a) { a.exportCommitPatch(c2, "abc1234"); }, "one.patch",
       "git.patch.export", L::WorkbenchPatchSaved()},
      {"archive", [c2](App& a) { a.exportCommitArchive(c2, ""); }, "one.zip", "git.patch.archive",
       L::WorkbenchArchiveSaved()},
      {"file at commit", [c2](App& a) { a.saveCommitFile(c2, "dir/b.txt"); }, "b-copy.txt",
       "git.file.commit", L::WorkbenchFileVersionSaved("b.txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cancelled: nothing runs.
    host_.saveFileAnswer = std::string();
    host_.tasks.clear();
    c.run(*app_);
    drain();
    EXPECT_TRUE(host_.tasks.empty());

    const std::string dest = scratch_.Join(c.file);
    host_.saveFileAnswer = dest;
    c.run(*app_);
    drain();
    EXPECT_EQ(host_.tasks, (std::vector<std::string>{c.task}));
    EXPECT_EQ(app_->toastMsg(), c.toast);
    EXPECT_FALSE(readFile(dest).empty());
  }
  EXPECT_EQ(readFile(scratch_.Join("b-copy.txt")), "b\n");
}

TEST_F(CommitLinksWindowTest, PatchesOnTheClipboard) {
  open(repo_.Root());
  app_->copyCommitPatch(c2_);
  drain();
  ASSERT_EQ(host_.copied.size(), 1u);
  EXPECT_NE(host_.copied[0].find("Subject: [PATCH] Add b"), std::string::npos);
  EXPECT_EQ(host_.copied[0].find("Add a"), std::string::npos);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchPatchCopied());

  // Hashes come newest first; the patch runs from the oldest.
  app_->copyCommitRangePatch({c2_, c1_});
  drain();
  ASSERT_EQ(host_.copied.size(), 2u);
  const std::string& range = host_.copied[1];
  const size_t a = range.find("Add a"), b = range.find("Add b");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchPatchRangeCopied("2"));

  app_->copyCommitRangePatch({c2_});  // one commit is no range
  drain();
  EXPECT_EQ(host_.copied.size(), 2u);
}

class HistoryListWindowTest : public HistoryListTestOn<GitAppTest> {};

// The branch select lists the local branches; a filter on a branch that is
// deleted falls back to the current branch and reloads.
TEST_F(HistoryListWindowTest, BranchFilter) {
  addCommits(repo_, 2);
  repo_.Git({"branch", "topic", "HEAD~1"});
  open(repo_.Root());
  EXPECT_EQ(app_->historyBranchLabels(),
            (std::vector<std::string>{L::WorkbenchHistoryCurrentBranch(), "main", "topic"}));
  EXPECT_TRUE(app_->historyBranchSelectShown());
  app_->chooseHistoryBranch("topic");
  drain();
  EXPECT_EQ(app_->gitHistoryBranch, "topic");
  EXPECT_EQ(app_->historyBranchLabelShown(), "topic");
  EXPECT_EQ(app_->gitHistory.size(), 1u);
  repo_.Git({"branch", "-D", "topic"});
  app_->reloadBranches();
  drain();
  EXPECT_TRUE(app_->gitHistoryBranch.empty());
  EXPECT_EQ(app_->historyBranchLabelShown(), L::WorkbenchHistoryCurrentBranch());
  EXPECT_EQ(app_->gitHistory.size(), 2u);
  app_->gitHistoryAll = true;
  EXPECT_FALSE(app_->historyBranchSelectShown());
}

// A first page that finishes after the switch to another repository fills
// that repository's memory; switching back shows it without a new read.
TEST_F(HistoryListWindowTest, LateFirstPageFillsItsRepositoryMemory) {
  addCommits(repo_, 3);
  testing::TempRepo other;
  addCommits(other, 2);
  open(repo_.Root());
  open(other.Root());
  open(repo_.Root());
  addCommits(repo_, 1, "g.txt", "late");
  app_->reloadHistory();  // its completion waits in the queue
  app_->openRepo(other.Root());
  drain();
  ASSERT_EQ(app_->gitRepo->ID, other.Root());
  EXPECT_EQ(app_->gitHistory.front().subject(), "commit 2");
  const size_t reads = tasksNamed("git.history");
  open(repo_.Root());
  EXPECT_EQ(tasksNamed("git.history"), reads);
  ASSERT_EQ(app_->gitHistory.size(), 4u);
  EXPECT_EQ(app_->gitHistory.front().subject(), "late 1");
  EXPECT_TRUE(app_->gitHistoryLoaded);
  EXPECT_FALSE(app_->gitHistoryReloading);
  EXPECT_EQ(app_->gitCommitSelected, 0);
}

// A search belongs to the repository where it was typed: another one (a
// repository or a plain folder) opens with all its commits, the first comes
// back with its search, and a search that finds nothing never tells of an
// empty repository, in the list or in the detail.
TEST_F(HistoryListWindowTest, TheSearchStaysWithItsRepository) {
  addCommits(repo_, 2);
  testing::TempRepo other;
  addCommits(other, 2);
  testing::TempDir plain;
  open(repo_.Root());
  app_->requests.ask(history::Filter{"no such words"});
  drain();
  EXPECT_EQ(historyEmpty(*app_), HistoryEmpty::NoMatches);
  EXPECT_EQ(commitDetailEmpty(*app_), HistoryEmpty::NoMatches);

  for (const std::string& path : {other.Root(), plain.Path(), other.Root()}) {
    SCOPED_TRACE(path);
    open(path);
    drain();
    EXPECT_EQ(app_->gitHistorySearch, "");
    EXPECT_NE(historyEmpty(*app_), HistoryEmpty::NoMatches);
  }
  EXPECT_EQ(app_->gitHistory.size(), 2u);

  open(repo_.Root());
  drain();
  EXPECT_EQ(app_->gitHistorySearch, "no such words");
  EXPECT_EQ(commitDetailEmpty(*app_), HistoryEmpty::NoMatches);
}

// The row menu for one row, by what is selected and what the row is.
TEST_F(HistoryListWindowTest, RowMenu) {
  addCommits(repo_, 4);
  repo_.Git({"checkout", "-q", "-b", "side", "HEAD~2"});
  addCommits(repo_, 1, "s.txt", "side");
  repo_.Git({"checkout", "-q", "main"});
  repo_.Git({"merge", "-q", "--no-ff", "-m", "Merge side", "side"});
  open(repo_.Root());
  ASSERT_EQ(app_->gitHistory.front().parents().size(), 2u);
  const auto hash = [&](int row) { return app_->gitHistory[row].hash(); };
  const std::string p1 = app_->gitHistory[0].parents()[0].substr(0, 12);
  const std::string p2 = app_->gitHistory[0].parents()[1].substr(0, 12);
  const std::vector<std::string> head = {
      L::WorkbenchMarkCompare(),      L::WorkbenchCompareWithMarked(),
      L::WorkbenchOpenCommit(),       "-",
      L::WorkbenchBranchFromCommit(), L::WorkbenchCheckoutDetach()};
  const auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<std::string> resets = {L::WorkbenchReflogSoftReset(), L::WorkbenchMixedReset(),
                                           L::WorkbenchHardReset()};
  const std::vector<std::string> copies = {"-", L::WorkbenchCopyMessage(), L::WorkbenchCopySHA(),
                                           L::WorkbenchCopyCommitLink()};
  struct Case {
    const char* name;
    int row;
    std::vector<int> selected;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      // HEAD offers the split; the dialog says why a merge cannot be split.
      {"the merge at HEAD",
       0,
       {},
       join(join(join(head, {L::WorkbenchSplitCommitMenu(), "-", L::WorkbenchUndoCommitMenu()}),
                 resets),
            join({L::WorkbenchCherryPick(), L::WorkbenchRevertMergeParent("1", p1),
                  L::WorkbenchRevertMergeParent("2", p2)},
                 copies))},
      {"an older commit",
       3,
       {3},
       join(join(join(head, {"-"}), resets),
            join({L::WorkbenchCherryPick(), L::WorkbenchRevertCommit()}, copies))},
      {"two adjacent rows",
       1,
       {2, 1},
       join(join(join(head, {"-"}), resets),
            join({L::WorkbenchSquashSelected("2"), L::WorkbenchCherryPickSelected("2"),
                  L::WorkbenchRevertSelected("2"), L::WorkbenchCompareSelected(),
                  L::WorkbenchCopyRangePatch("2")},
                 copies))},
      {"two rows apart",
       1,
       {1, 4},
       join(join(join(head, {"-"}), resets),
            join({L::WorkbenchSquashSelected("2"), L::WorkbenchCherryPickSelected("2"),
                  L::WorkbenchRevertSelected("2"), L::WorkbenchCompareSelected()},
                 copies))},
      {"three adjacent rows",
       2,
       {1, 2, 3},
       join(join(join(head, {"-"}), resets),
            join({L::WorkbenchSquashSelected("3"), L::WorkbenchCherryPickSelected("3"),
                  L::WorkbenchRevertSelected("3"), L::WorkbenchCopyRangePatch("3")},
                 copies))},
  };
  for (const auto& c : cases) {
    app_->gitCommitSelection.clear();
    for (int row : c.selected) app_->gitCommitSelection.insert(hash(row));
    EXPECT_EQ(labelsOf(app_->historyRowMenu(c.row)), c.want) << c.name;
  }
  EXPECT_TRUE(app_->historyRowMenu(99).empty());

  // The commit actions run; copying works.
  app_->gitCommitSelection.clear();
  auto menu = app_->historyRowMenu(2);
  // Each reset asks for its own confirmation with the commit cut to 12.
  const std::map<std::string, std::type_index> resetKinds = {
      {L::WorkbenchReflogSoftReset(), typeid(recovery::ConfirmReflogSoftReset)},
      {L::WorkbenchMixedReset(), typeid(recovery::ConfirmHistoryMixedReset)},
      {L::WorkbenchHardReset(), typeid(recovery::ConfirmHistoryHardReset)}};
  size_t resetsRun = 0;
  for (const auto& item : menu) {
    const bool action =
        item.label == L::WorkbenchCheckoutDetach() || item.label == L::WorkbenchCherryPick();
    if (action) {
      EXPECT_TRUE(item.enabled && item.run) << item.label;
    }
    if (auto reset = resetKinds.find(item.label); reset != resetKinds.end()) {
      EXPECT_TRUE(item.enabled);
      item.run();
      EXPECT_EQ(app_->confirmType(), reset->second) << item.label;
      EXPECT_EQ(pendingResetCommit(*app_), hash(2).substr(0, 12));
      app_->confirmCancel();
      ++resetsRun;
    }
    if (item.label == L::WorkbenchCopySHA() || item.label == L::WorkbenchCopyMessage()) {
      EXPECT_TRUE(item.enabled);
      item.run();
    }
  }
  EXPECT_EQ(resetsRun, resetKinds.size());
  EXPECT_EQ(host_.copied,
            (std::vector<std::string>{std::string(app_->gitHistory[2].subject()), hash(2)}));

  // In file history the restore entry joins the copies.
  app_->gitHistoryPath = "f.txt";
  EXPECT_EQ(labelsOf(app_->historyRowMenu(2)).end()[-3], L::WorkbenchRestoreCommitFile());
  // it asks to restore that file as the row's commit has it
  app_->historyRowMenu(2).end()[-3].run();
  const auto* restore = app_->confirming<workbench::ConfirmRestoreCommitFile>();
  ASSERT_TRUE(restore);
  EXPECT_EQ(restore->commit, hash(2));
  EXPECT_EQ(restore->path, "f.txt");
  app_->confirmCancel();
  EXPECT_EQ(app_->selectedContiguousHashes(), std::nullopt);
}

std::string trimmed(const std::string& s) {
  return std::string(base::TrimSpace(s));
}

class CommitDetailWindowTest : public CommitDetailTestOn<GitAppTest> {};

TEST_F(CommitDetailWindowTest, MenusFollowTheOperationInProgress) {
  openRepo();
  show(root_);
  ASSERT_TRUE(app_->gitStatus);
  struct Case {
    std::string op;
    std::vector<std::string> present, absent;
    bool run = false;  // an automated bisect runs
  };
  const std::vector<Case> cases = {
      {"",
       {L::WorkbenchRewordCommit(), L::WorkbenchInteractiveRebase(), L::WorkbenchStartBisect()},
       {L::WorkbenchBisectMarkGood(), L::WorkbenchBisectMarkBad()}},
      {"merge",
       {L::WorkbenchStartBisect()},
       {L::WorkbenchRewordCommit(), L::WorkbenchInteractiveRebase(), L::WorkbenchBisectMarkGood()}},
      {"bisect",
       {L::WorkbenchBisectMarkGood(), L::WorkbenchBisectMarkBad()},
       {L::WorkbenchRewordCommit(), L::WorkbenchStartBisect()}},
      {"bisect",
       {},
       {L::WorkbenchBisectMarkGood(), L::WorkbenchBisectMarkBad(), L::WorkbenchStartBisect()},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    app_->gitStatus->Operation.Kind = c.op;
    app_->bisectRunRunning = c.run;
    const std::vector<std::string> all =
        labels(commitDetailMenu(*app_, app_->gitCommitDetail), false);
    for (const std::string& p : c.present) EXPECT_NE(std::ranges::find(all, p), all.end()) << p;
    for (const std::string& a : c.absent) EXPECT_EQ(std::ranges::find(all, a), all.end()) << a;
    // What runs now: the comparison, web links, a new branch there, containing
    // branches, a worktree and a tag there, the detached checkout, rewording
    // and bisecting as the operation allows, the soft reset, cherry-pick,
    // revert and copies.
    std::vector<std::string> enabled = {L::WorkbenchMarkCompare(),
                                        L::WorkbenchCompareWithMarked(),
                                        L::WorkbenchOpenCommit(),
                                        L::WorkbenchCopyCommitLink(),
                                        "",
                                        L::WorkbenchBranchFromCommit(),
                                        L::WorkbenchContainingBranches(),
                                        L::WorkbenchWorktreeAtCommit(),
                                        L::WorkbenchTagHere(),
                                        L::WorkbenchCheckoutDetach(),
                                        ""};
    enabled.insert(enabled.end(), c.present.begin(), c.present.end());
    for (const std::string& tail :
         {L::WorkbenchReflogSoftReset(), L::WorkbenchCherryPick(), L::WorkbenchRevertCommit(),
          std::string(), L::WorkbenchCopyMessage(), L::WorkbenchCopyFullMessage(),
          L::WorkbenchSavePatch(), L::WorkbenchCopyPatch(), L::WorkbenchExportArchive()}) {
      enabled.push_back(tail);
    }
    EXPECT_EQ(labels(commitDetailMenu(*app_, app_->gitCommitDetail), true), enabled);
  }

  app_->bisectRunRunning = false;

  // The file menu: restore asks to restore that file of that commit; copy
  // path copies.
  std::vector<MenuItem> files = commitFileMenu(*app_, root_, "a.txt");
  ASSERT_EQ(files.size(), 6u);
  ASSERT_TRUE(files[2].enabled);
  files[2].run();
  const auto* restore = app_->confirming<workbench::ConfirmRestoreCommitFile>();
  ASSERT_TRUE(restore);
  EXPECT_EQ(restore->commit, root_);
  EXPECT_EQ(restore->path, "a.txt");
  app_->confirmCancel();
  files[5].run();
  EXPECT_EQ(host_.copied.back(), "a.txt");
  files[0].run();
  drain();
  EXPECT_EQ(app_->commitFilePreview.Content, "one\ntwo\n");

  // Copy full message of the menu copies subject and body.
  repo_.Git({"commit", "-q", "--allow-empty", "-m", "Subject", "-m", "Body text"});
  show(trimmed(repo_.Head()));
  for (MenuItem& m : commitDetailMenu(*app_, app_->gitCommitDetail)) {
    if (m.label == L::WorkbenchCopyFullMessage()) m.run();
  }
  EXPECT_EQ(host_.copied.back(), "Subject\n\nBody text");
}

}  // namespace
}  // namespace larkspire::views
