// Discarding from the change list and the diff viewer, and the undo notice:
// the notice's line for every kind of snapshot, which rows a discard takes,
// and real discards over the real Git service and snapshot store, each
// undone from the notice and compared byte for byte with the state before.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

#include "locales/catalog_gen.h"
#include "testing/numbered_lines.h"
#include "testing/test_helpers.h"
#include "testing/tree_state.h"
#include "views/recovery/recovery_part.h"
#include "views/recovery/requests.h"
#include "views/session/part_fixture.h"
#include "views/workbench/commit_bar.h"
#include "views/workbench/confirms.h"
#include "views/workbench/diff_body.h"
#include "views/workbench/discard_fixture.h"
#include "views/workbench/requests.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

using testing::CountOf;
namespace L = locales;
namespace fs = std::filesystem;

// ---- the notice
// --------------------------------------------------------------

TEST(UndoNotice, EachActionGetsItsOwnLineAndButton) {
  // Kind and action pick the line and the button together. An "abort" snapshot with an empty
  // action reads as an aborted operation, while a "file" snapshot with an unknown action falls
  // back to the plain discard line, so a new action still gets a usable notice.
  struct Case {
    std::string kind, action;
    // How many older files of the same restore the undo takes along. At 0 the line names the path;
    // at 2 it gives the count "3" instead.
    size_t earlier;
    recoveryHintView want;
  };
  const std::string p = "src/a.txt";
  const Case cases[] = {
      {"abort", "reset-hard", 0, {L::WorkbenchResetSaved(), L::WorkbenchUndoReset()}},
      {"abort", "reset-mixed", 0, {L::WorkbenchResetMixedSaved(), L::WorkbenchUndoResetMixed()}},
      {"abort", "discard-batch", 0, {L::WorkbenchBatchDiscardSaved("3"), L::WorkbenchUndoReset()}},
      {"abort", "clean untracked", 0, {L::WorkbenchCleanSaved("3"), L::WorkbenchUndoReset()}},
      {"abort", "worktree-remove", 0, {L::WorkbenchWorktreeRemoveSaved(), L::WorkbenchUndoReset()}},
      {"abort",
       "submodule-remove",
       0,
       {L::WorkbenchSubmoduleRemoveSaved(), L::WorkbenchUndoReset()}},
      {"abort", "stash-selection", 0, {L::WorkbenchStashSelectionSaved(), L::WorkbenchUndoReset()}},
      {"abort",
       "restore-stash-selection",
       0,
       {L::WorkbenchRestoreStashSelectionSaved(), L::WorkbenchUndoRestore()}},
      {"file",
       "restore-stash-file",
       0,
       {L::WorkbenchStashFileRestored(p), L::WorkbenchUndoRestore()}},
      {"file",
       "restore-stash-files",
       0,
       {L::WorkbenchStashFileRestored(p), L::WorkbenchUndoRestore()}},
      // the undo takes the older files of the same restore too
      {"file",
       "restore-stash-files",
       2,
       {L::WorkbenchStashFilesRestored("3"), L::WorkbenchUndoRestore()}},
      {"file",
       "restore-commit-file",
       0,
       {L::WorkbenchCommitFileRestoredSaved(p), L::WorkbenchUndoRestore()}},
      {"file", "resolve-conflict", 0, {L::WorkbenchResolveSaved(p), L::WorkbenchUndoFile()}},
      {"file",
       "export-overwrite",
       0,
       {L::WorkbenchExportOverwriteSaved(p), L::WorkbenchUndoFile()}},
      {"ref", "force-push", 0, {L::WorkbenchForcePushSaved(p), L::WorkbenchUndoForcePush()}},
      {"ref",
       "branch-delete",
       0,
       {L::WorkbenchBranchDeleteSaved(p), L::WorkbenchUndoBranchDelete()}},
      {"abort", "abort", 0, {L::WorkbenchAbortSaved(), L::WorkbenchUndoAbort()}},
      {"abort", "", 0, {L::WorkbenchAbortSaved(), L::WorkbenchUndoAbort()}},
      {"stash", "stash-drop", 0, {L::WorkbenchStashDropped(p), L::WorkbenchUndoDropStash()}},
      {"file", "discard-file", 0, {L::WorkbenchDiscarded(p), L::WorkbenchUndoDiscard()}},
      {"patch", "discard-hunk", 0, {L::WorkbenchDiscarded(p), L::WorkbenchUndoDiscard()}},
      {"patch", "discard-lines", 0, {L::WorkbenchDiscarded(p), L::WorkbenchUndoDiscard()}},
      {"file", "discard", 0, {L::WorkbenchDiscarded(p), L::WorkbenchUndoDiscard()}},
      {"file", "some-later-action", 0, {L::WorkbenchDiscarded(p), L::WorkbenchUndoDiscard()}},
  };
  for (const Case& c : cases) {
    model::Snapshot s;
    s.Kind = c.kind;
    s.Action = c.action;
    s.Path = p;
    // The same count for every case: it is the "3" in the batch discard and clean lines, and the
    // lines that name a path or nothing do not show it.
    s.Files = 3;
    EXPECT_EQ(recoveryHint(s, c.earlier), c.want) << c.kind << " " << c.action;
  }
}

TEST(UndoNotice, ShownForSixtySecondsAndForgottenAfter) {
  FakeHost host;
  auto app = newOnePart(&host, registerWorkbench);
  model::Repo repo;
  repo.ID = repo.Root = "/r";
  app->gitRepo = repo;
  app->gitStatus = model::Worktree{};
  // One fixed start; each check passes its own later time, so the test goes through a minute
  // without waiting.
  const base::Time at = base::Time::Now();
  model::Snapshot s;
  s.ID = "1";
  s.Path = "a.txt";
  ASSERT_TRUE(app->setUndoTarget("/r", {s}, at));

  // One second before the limit the notice is still drawn.
  EXPECT_TRUE(commitBar(*app, at.Add(std::chrono::seconds(59))).recovery);
  // at exactly 60 s the notice is gone but the target is kept
  app->restoreSnapshotNotice(at.Add(std::chrono::seconds(60)));
  EXPECT_FALSE(commitBar(*app, at.Add(std::chrono::seconds(60))).recovery);
  EXPECT_EQ(app->gitLastSnapshot().ID, "1");
  // One millisecond past the limit the target and its time are both dropped. Hiding at 60 s and
  // forgetting after it are separate steps.
  app->restoreSnapshotNotice(at.Add(std::chrono::milliseconds(60001)));
  EXPECT_TRUE(app->gitLastSnapshot().ID.empty());
  EXPECT_TRUE(app->gitSnapshotAt().IsZero());
}

// ---- choosing what to discard -----------------------------------------------

// A change list of hand-made rows: a header, a directory, and file rows
// pointing into the status's changes.
struct ChosenCase {
  // Each case sets the changes, the rows and the chosen keys by hand, so the rows can disagree
  // with the changes in ways a built list would not.
  const char* name;
  std::vector<model::Change> changes;
  std::vector<workbenchRow> rows;
  // Row keys: the group, a colon and the path, so "1:a" is file a in group 1. A header's key is
  // its own text, such as "group:1", and a folder's starts with "dir:". Being a set, it is sorted
  // and says nothing about the order in which rows were chosen.
  std::set<std::string> chosen;
  std::vector<std::string> want;
};

// Group 0 is the staged side, and the cases put conflicts in group 2. The last argument is an
// index into the status's changes and is not checked here, which lets a case pass one that points
// past the end.
workbenchRow discardFileRow(int group, const std::string& path, int change) {
  workbenchRow r;
  r.Group = group;
  r.Path = path;
  r.Staged = group == 0;
  r.Change = change;
  return r;
}

// Path repeats the header text, so a header that is chosen does have a path and has to be left out
// for being a header.
workbenchRow discardHeaderRow(int group) {
  workbenchRow r;
  r.Header = "group:" + std::to_string(group);
  r.Path = r.Header;
  r.Group = group;
  return r;
}

// Conflicted entries are marked unstaged too, so code that looked at Unstaged alone would pick
// them up.
model::Change discardChange(std::string path, bool conflict = false) {
  model::Change c;
  c.Path = std::move(path);
  c.Conflict = conflict;
  c.Unstaged = true;
  return c;
}

TEST(ChosenChangePaths, RowOrderOncePerPathNoConflictsNoHeaders) {
  workbenchRow dir;
  dir.Dir = true;
  dir.Path = "1:src";
  // The first case chooses a and b, which the set holds in that order, and lists a first among the
  // changes as well; only the rows put b first, so {"b", "a"} can come from nowhere else. In the
  // third case "x" points at index 7 of three changes, and change 2 has an empty path.
  const ChosenCase cases[] = {
      {"row order, not the order of the changes",
       {discardChange("a"), discardChange("b")},
       {discardHeaderRow(1), discardFileRow(1, "b", 1), discardFileRow(1, "a", 0)},
       {"1:a", "1:b"},
       {"b", "a"}},
      {"a file chosen in both groups is listed once",
       {discardChange("a"), discardChange("b")},
       {discardHeaderRow(0), discardFileRow(0, "a", 0), discardHeaderRow(1),
        discardFileRow(1, "a", 0), discardFileRow(1, "b", 1)},
       {"0:a", "1:a", "1:b"},
       {"a", "b"}},
      {"conflicts, headers, folders, empty paths and bad indexes are left out",
       {discardChange("a"), discardChange("c", true), discardChange("")},
       {discardHeaderRow(1), dir, discardFileRow(1, "a", 0), discardFileRow(2, "c", 1),
        discardFileRow(1, "", 2), discardFileRow(1, "x", 7)},
       {"group:1", "dir:1:src", "1:a", "2:c", "1:", "1:x"},
       {"a"}},
      {"rows not chosen stay",
       {discardChange("a"), discardChange("b")},
       {discardFileRow(1, "a", 0), discardFileRow(1, "b", 1)},
       {"1:b"},
       {"b"}},
  };
  for (const ChosenCase& c : cases) {
    // A new part for every case, so no choice or status carries over.
    FakeHost host;
    auto app = newOnePart(&host, registerWorkbench);
    model::Worktree wt;
    wt.Changes = c.changes;
    app->gitStatus = wt;
    app->gitRows = c.rows;
    app->gitChosen = c.chosen;
    EXPECT_EQ(app->chosenChangePaths(), c.want) << c.name;
  }
}

TEST(RequestDiscard, ChosenRowsDecideTheDialogAndNoGitRunsBeforeAccept) {
  // Once any row is chosen the argument no longer counts, even when nothing usable is left: two
  // chosen conflicts open no dialog instead of falling back to "zzz". Conflicts and repeated paths
  // go first, and the number of files that remain decides between the single dialog and the one
  // for several.
  struct Case {
    const char* name;
    std::set<std::string> chosen;
    std::string arg;
    bool opens;
    std::string one;                 // the one file it names
    std::vector<std::string> paths;  // the files, for two or more
  };
  const Case cases[] = {
      {"nothing chosen: the argument", {}, "a", true, "a", {}},
      {"a blank argument does nothing", {}, "  ", false, "", {}},
      {"two chosen: the argument is ignored", {"1:a", "1:b"}, "zzz", true, "", {"a", "b"}},
      {"two chosen, one a conflict: the single dialog", {"1:a", "2:c"}, "zzz", true, "a", {}},
      {"two chosen, both conflicts: nothing", {"2:c", "2:d"}, "zzz", false, "", {}},
      {"the same file in both groups: the single dialog", {"0:a", "1:a"}, "", true, "a", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    auto app = newOnePart(&host, registerWorkbench);
    model::Worktree wt;
    wt.Changes = {discardChange("a"), discardChange("b"), discardChange("c", true),
                  discardChange("d", true)};
    app->gitStatus = wt;
    // File a has a row in groups 0 and 1, both pointing at change 0. Choosing both leaves one path
    // and so gives the single dialog.
    app->gitRows = {discardFileRow(0, "a", 0), discardFileRow(1, "a", 0), discardFileRow(1, "b", 1),
                    discardFileRow(2, "c", 2), discardFileRow(2, "d", 3)};
    app->gitChosen = c.chosen;
    app->requestDiscard(c.arg);
    EXPECT_EQ(app->confirmOpen(), c.opens);
    // Asking must not start any work; Git runs only once the dialog is accepted.
    EXPECT_TRUE(host.tasks.empty());
    if (!c.opens) continue;
    const auto* discard = app->confirming<workbench::ConfirmDiscard>();
    ASSERT_TRUE(discard);
    // Exactly one of the two fields is filled: path for a single file, paths for two or more.
    EXPECT_EQ(discard->path, c.one);
    EXPECT_EQ(discard->paths, c.paths);
  }
}

TEST(RequestDiscard, TheListKeyAndDiscardUnstagedLeaveConflictsOut) {
  FakeHost host;
  auto app = newOnePart(&host, registerWorkbench);
  model::Repo repo;
  repo.ID = repo.Root = "/r";
  app->gitRepo = repo;
  model::Worktree wt;
  // Has no unstaged part, so it belongs neither to the files to discard nor to the count of
  // conflicts.
  model::Change staged = discardChange("s");
  staged.Unstaged = false;
  staged.Staged = true;
  wt.Changes = {discardChange("a"), discardChange("c", true), staged, discardChange("b"),
                discardChange("d", true)};
  app->gitStatus = wt;

  // the list key on a selected conflict opens nothing
  app->selectPath("c");
  app->discardSelectedChanges();
  EXPECT_FALSE(app->confirmOpen());
  app->selectPath("b");
  app->discardSelectedChanges();
  EXPECT_TRUE(app->confirmOpen());
  ASSERT_TRUE(app->confirming<workbench::ConfirmDiscard>());
  EXPECT_EQ(app->confirming<workbench::ConfirmDiscard>()->path, "b");
  // Closes the dialog, so that the next check sees the one its own request opens.
  app->confirmCancel();

  app->requestDiscardUnstaged();
  const auto* unstaged = app->confirming<workbench::ConfirmDiscardUnstaged>();
  ASSERT_TRUE(unstaged);
  // Of five changes, a and b are taken in list order, c and d are only counted as conflicts, and s
  // is left out of both.
  EXPECT_EQ(unstaged->paths, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(unstaged->conflicts, 2);
  app->confirmCancel();

  // while the batch runs a second request is ignored
  app->beginBatchOp("discard-unstaged");
  app->requestDiscardUnstaged();
  EXPECT_FALSE(app->confirmOpen());
  app->endBatchOp();

  // Before the first commit the request is answered with a toast in place of the dialog.
  app->gitStatus->Unborn = true;
  app->requestDiscardUnstaged();
  EXPECT_FALSE(app->confirmOpen());
  EXPECT_EQ(app->toastMsg(), L::WorkbenchDiscardUnstagedUnborn());
  app->gitStatus->Unborn = false;
  // Only a conflict is left. It is not something this action can discard, so the list counts as
  // empty and a toast says so.
  app->gitStatus->Changes = {discardChange("c", true)};
  app->requestDiscardUnstaged();
  EXPECT_FALSE(app->confirmOpen());
  EXPECT_EQ(app->toastMsg(), L::WorkbenchDiscardUnstagedEmpty());
  // Nothing in the whole test was accepted, so no task may have been started.
  EXPECT_TRUE(host.tasks.empty());
}

// ---- real repositories
// ---------------------------------------------------------

class DiscardTest : public DiscardTestOn<GitPartTest<WorkbenchPart, registerWorkbench>> {};

TEST_F(DiscardTest, TheDiffKeyTakesTheHunkOrLineAtTheCursorInEitherLayout) {
  // hunk 0 replaces line 2; hunk 1 removes line 15 and adds "extra" after 16
  const std::string base = testing::NumberedLines(30);
  // An empty replacement drops the line, and one with a line feed in it makes two lines.
  const std::string work =
      testing::NumberedLines(30, {{2, "two"}, {15, ""}, {16, "line 16\nextra"}});
  struct Case {
    const char* name;
    bool split;
    char kind;  // 'H' header, '+', '-', ' ' context
    std::string text;
    // The task the key must start. A header takes its whole hunk; a changed line takes that line
    // alone.
    const char* task;  // nullptr: nothing runs
    std::string after;
  };
  const Case cases[] = {
      {"header", false, 'H', "1", "git.discard-hunk", testing::NumberedLines(30, {{2, "two"}})},
      {"added line", false, '+', "two", "git.discard-lines",
       testing::NumberedLines(30, {{2, ""}, {15, ""}, {16, "line 16\nextra"}})},
      {"removed line", false, '-', "line 2", "git.discard-lines",
       testing::NumberedLines(30, {{2, "line 2\ntwo"}, {15, ""}, {16, "line 16\nextra"}})},
      {"context line", false, ' ', "line 3", nullptr, work},
      {"split: header", true, 'H', "0", "git.discard-hunk",
       testing::NumberedLines(30, {{15, ""}, {16, "line 16\nextra"}})},
      {"split: a paired row takes its added line", true, '+', "two", "git.discard-lines",
       testing::NumberedLines(30, {{2, ""}, {15, ""}, {16, "line 16\nextra"}})},
      {"split: a removal alone takes the left line", true, '-', "line 15", "git.discard-lines",
       testing::NumberedLines(30, {{2, "two"}, {16, "line 16\nextra"}})},
      {"split: an addition alone", true, '+', "extra", "git.discard-lines",
       testing::NumberedLines(30, {{2, "two"}, {15, ""}})},
  };
  repo_.CommitFile("a.txt", base, "base");
  open(repo_.Root());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before has changed the file, so the starting text is written again, and the status
    // and the diff are loaded anew before the cursor is placed.
    repo_.Write("a.txt", work);
    app_->refreshGit();
    host_.Drain();
    show("a.txt", c.split);
    if (c.kind == ' ') {
      // Found by its text alone, since rowOf compares the kind as well. The one context case uses
      // the unified layout, whose rows these are.
      for (size_t i = 0; i < app_->gitDiffRows().size(); ++i) {
        if (diffRowText(app_->gitDiff, app_->gitDiffRows()[i]) == c.text)
          app_->gitDiffSelected = static_cast<int>(i);
      }
    } else {
      app_->gitDiffSelected = rowOf(c.kind, c.text);
    }
    // Taken after the loads above, so the difference is what the key alone starts. The task is
    // listed as soon as the request returns, before Drain runs it.
    const size_t tasks = host_.tasks.size();
    app_->requests.ask(workbench::DiscardDiffSelection{});
    if (!c.task) {
      EXPECT_EQ(host_.tasks.size(), tasks);
    } else {
      ASSERT_EQ(host_.tasks.size(), tasks + 1);
      EXPECT_EQ(host_.tasks.back(), c.task);
    }
    host_.Drain();
    // Also holds for the context line: doing nothing there is not reported as an error, and the
    // file stays as it was.
    EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
    EXPECT_EQ(repo_.Read("a.txt"), c.after);
  }
}

TEST_F(DiscardTest, TheLineMenuDiscardsOrStashesItsLineOrTheChosenRows) {
  repo_.CommitFile("a.txt", testing::NumberedLines(30), "base");
  const std::string work = testing::NumberedLines(30, {{2, "two"}, {29, "twenty-nine"}});
  repo_.Write("a.txt", work);
  open(repo_.Root());
  show("a.txt");
  // Holds the hunk number and the line's index within that hunk, which is what the menu takes. The
  // entries are then picked by position: 1 discards, 2 stashes.
  const diffRowRef two = app_->gitDiffRows()[static_cast<size_t>(rowOf('+', "two"))];

  // the stash entry of a single line asks for that one line
  diffLineStageMenu(*app_, two.Index, two.LineIndex)[2].run();
  const auto* stash = app_->confirming<workbench::ConfirmStashSelection>();
  ASSERT_TRUE(stash);
  // One hunk with one line in it: the request must not widen to the whole hunk or bring in the
  // removal next to it.
  ASSERT_EQ(stash->ops.size(), 1u);
  EXPECT_EQ(stash->ops[0].Hunk, two.Index);
  EXPECT_EQ(stash->ops[0].Lines, (std::vector<int64_t>{two.LineIndex}));
  // The stash is dropped here, so the file still holds both changes when the discard below starts.
  app_->confirmCancel();

  // Starts the task at once, with no dialog in between, unlike the stash entry.
  diffLineStageMenu(*app_, two.Index, two.LineIndex)[1].run();
  EXPECT_EQ(host_.tasks.back(), "git.discard-lines");
  host_.Drain();
  EXPECT_EQ(repo_.Read("a.txt"), testing::NumberedLines(30, {{2, ""}, {29, "twenty-nine"}}));

  // two chosen rows: the entry discards both, whatever line it was opened on
  repo_.Write("a.txt", work);
  // The file was rewritten, so the diff is loaded again; a discard from the old one would be
  // refused as stale.
  show("a.txt");
  app_->chooseDiffRows(rowOf('+', "two"), {rowOf('+', "two"), rowOf('+', "twenty-nine")});
  diffLineStageMenu(*app_, 0, 0)[1].run();
  host_.Drain();
  EXPECT_EQ(repo_.Read("a.txt"), testing::NumberedLines(30, {{2, ""}, {29, ""}}));
}

TEST_F(DiscardTest, AStagedDiffDiscardsNothingAndAChangedFileIsRefusedAsStale) {
  repo_.CommitFile("a.txt", testing::NumberedLines(10), "base");
  repo_.Write("a.txt", testing::NumberedLines(10, {{2, "two"}}));
  open(repo_.Root());
  show("a.txt");
  app_->gitDiffSelected = rowOf('H', "0");

  // Only the flag changes; the unstaged diff and the cursor on its header stay in place. All three
  // ways in must therefore look at the side themselves, as the loaded diff would give them
  // something to discard.
  app_->gitDiffStaged = true;
  const size_t tasks = host_.tasks.size();
  app_->discardDiffSelection();
  app_->discardHunk(0);
  app_->discardLine(0, 1);
  EXPECT_EQ(host_.tasks.size(), tasks);
  app_->gitDiffStaged = false;

  // the file changes after the diff was shown
  repo_.Write("a.txt", testing::NumberedLines(10, {{2, "two"}, {9, "nine"}}));
  app_->discardDiffSelection();
  host_.Drain();
  EXPECT_EQ(app_->errorCode(), "git_stale");
  EXPECT_EQ(repo_.Read("a.txt"), testing::NumberedLines(10, {{2, "two"}, {9, "nine"}}));
  EXPECT_TRUE(app_->gitLastSnapshot().ID.empty());
}

TEST_F(DiscardTest, APathWithBlanksIsDiscardedAsItIsNamed) {
  // Two names that differ only by a leading blank. If the path were trimmed anywhere on the way,
  // the discard would hit the other file.
  repo_.CommitFile(" a.txt", "spaced\n", "spaced");
  repo_.CommitFile("a.txt", "plain\n", "plain");
  repo_.Write(" a.txt", "spaced changed\n");
  repo_.Write("a.txt", "plain changed\n");
  open(repo_.Root());
  app_->requestDiscard(" a.txt");
  ASSERT_TRUE(app_->confirming<workbench::ConfirmDiscard>());
  EXPECT_EQ(app_->confirming<workbench::ConfirmDiscard>()->path, " a.txt");
  // The task starts only on accepting. Afterwards the file with the blank has its committed text,
  // and its neighbour keeps the change.
  accept();
  EXPECT_EQ(repo_.Read(" a.txt"), "spaced\n");
  EXPECT_EQ(repo_.Read("a.txt"), "plain changed\n");
}

TEST_F(DiscardTest, ASkippedSingleFileGivesTheBatchToastAndNoTarget) {
  repo_.CommitFile("a.txt", "a\n", "a");
  open(repo_.Root());
  // Called directly, without the dialog, on a file that equals its commit. Even for one path the
  // result is the batch toast, with the skipped file as its last number, and as nothing was saved
  // there is no undo target.
  app_->discardFiles({"a.txt"});  // nothing to discard: skipped
  host_.Drain();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchBatchResult("0", "0", "1"));
  EXPECT_TRUE(app_->gitLastSnapshot().ID.empty());
}

}  // namespace
}  // namespace larkspire::views
