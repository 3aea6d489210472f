// The queue card's and the Changes tab's decisions on the window state: the
// tab strip, the chips, the list area, the batch buttons, a file row's
// tooltip and menu, the footer, the path and editor choices, the search and
// the rows' life across a repository switch.

#include "views/workbench/changes_pane.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/path.h"
#include "locales/catalog_gen.h"
#include "views/session/part_fixture.h"
#include "views/workbench/changes_fixture.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

// The feature's part on the session alone.
using Record = OnePart<WorkbenchPart>;

namespace L = locales;

// Separators have an empty label, so they come through as empty strings and a comparison of the
// result also checks where they stand.
std::vector<std::string> labels(const std::vector<MenuItem>& menu) {
  std::vector<std::string> out;
  for (const MenuItem& m : menu) out.push_back(m.label);
  return out;
}

// The change list's state is bound when the workbench registers, without
// the rest of the window: its rows, selection and multiple selection.
TEST(ChangeList, TheWorkbenchBindsItsListWhenItRegisters) {
  FakeHost host;
  auto app = newOnePart(&host, registerWorkbench);
  showChanges(*app, {fileChange("a.txt", false, true), fileChange("b.txt", true, false)});
  // Count is a callable that registration fills in. The assertion ends the test here, because the
  // loop below could not call an unset one.
  ASSERT_TRUE(app->gitChangeList.Count);
  ASSERT_EQ(app->gitChangeList.Count(), static_cast<int>(app->gitRows.size()));
  // The rows include the group headers, so the list has to give a key and a label for those too,
  // not just for files.
  for (int i = 0; i < app->gitChangeList.Count(); ++i) {
    EXPECT_EQ(app->gitChangeList.KeyOf(i), app->gitRows[static_cast<size_t>(i)].key());
    EXPECT_EQ(app->gitChangeList.LabelOf(i), app->gitRows[static_cast<size_t>(i)].label());
  }
  // Addresses are compared, not values: the list works on the workbench's own selection fields, so
  // neither side can hold a copy that falls behind.
  EXPECT_EQ(app->gitChangeList.Selected, &app->gitSelected);
  EXPECT_EQ(app->gitChangeList.Chosen, &app->gitChosen);
}

// The expected flags follow the enum: path, status, time, untracked, tree. Sort mode 1 with
// untracked off and tree on gives false, true, false, false, true. The last chip is on in all
// three cases, flat mode included; only its label tells the modes apart.
TEST(ChangesChips, OnByModeAndTheTreeChipNamesItsMode) {
  struct Case {
    int64_t sort;
    bool untracked;
    bool tree;
    std::vector<bool> on;
    std::string treeLabel;
  } cases[] = {
      {0, true, false, {true, false, false, true, true}, L::WorkbenchFlat()},
      {1, false, true, {false, true, false, false, true}, L::WorkbenchTree()},
      {2, true, true, {false, false, true, true, true}, L::WorkbenchTree()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sort);
    FakeHost host;
    auto app = newOnePart(&host, registerWorkbench);
    app->gitSortMode = c.sort;
    app->gitShowUntracked = c.untracked;
    app->gitTreeMode = c.tree;
    const auto chips = changesChips(*app);
    // Asserted, not just expected, because the chip at index 4 is read below.
    ASSERT_EQ(chips.size(), 5u);
    std::vector<bool> on;
    for (const auto& chip : chips) on.push_back(chip.on);
    EXPECT_EQ(on, c.on);
    EXPECT_EQ(chips[4].chip, ChangesChip::Tree);
    EXPECT_EQ(chips[4].label, c.treeLabel);
  }
}

// Each case sets up one state, some with two reasons for an empty list, to fix which answer wins.
// The last case still has a changed file and expects NotRepo, so a missing Git directory outranks
// even existing changes.
TEST(ChangesBody, RowsFirstThenLoadingBareSearchAndClean) {
  struct Case {
    const char* name;
    std::vector<model::Change> changes;
    std::function<void(Record&)> set;
    ChangesBody want;
  } cases[] = {
      {"rows", {fileChange("a.txt", false, true)}, [](Record&) {}, ChangesBody::Rows},
      {"rows even while stale",
       {fileChange("a.txt", false, true)},
       [](Record& a) { a.gitStatusStale = true; },
       ChangesBody::Rows},
      {"awaiting the first status",
       {},
       [](Record& a) { a.gitStatusWait = true; },
       ChangesBody::Loading},
      {"the last read failed",
       {},
       [](Record& a) { a.gitStatusStale = true; },
       ChangesBody::Loading},
      {"loading before a search matching nothing",
       {fileChange("a.txt", false, true)},
       [](Record& a) {
         // Two reasons hold at once: a status is awaited and no path matches "zzz". Loading is
         // expected, so the wait has to be tested before the search.
         a.gitStatusWait = true;
         a.gitSearch = "zzz";
       },
       ChangesBody::Loading},
      {"a bare repository", {}, [](Record& a) { a.gitRepo->Bare = true; }, ChangesBody::Bare},
      {"a bare snapshot", {}, [](Record& a) { a.gitStatus->Bare = true; }, ChangesBody::Bare},
      {"a search matching nothing",
       {fileChange("a.txt", false, true)},
       [](Record& a) { a.gitSearch = "zzz"; },
       ChangesBody::SearchEmpty},
      {"a blank search is none", {}, [](Record& a) { a.gitSearch = " \t "; }, ChangesBody::Clean},
      {"clean", {}, [](Record&) {}, ChangesBody::Clean},
      {"a folder that is not a repository",
       {fileChange("a.txt", false, true)},
       [](Record& a) { a.gitRepo->GitDir.clear(); },
       ChangesBody::NotRepo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    auto app = newOnePart(&host, registerWorkbench);
    // This comes before the case's own setup, since several setups write through gitRepo and
    // gitStatus.
    showChanges(*app, c.changes);
    c.set(*app);
    // The rows are derived from the status and the search, so they are rebuilt after the setup.
    // Without this, a search for "zzz" would still find the row for a.txt in place.
    app->syncGitRows();
    EXPECT_EQ(changesBody(*app), c.want);
  }
}

TEST(GroupBatchButtons, PerGroupBusyAndDisabledWhileAnyBatchRuns) {
  // The empty name stands for no running batch. "retry" runs without a button of its own, so every
  // group button is then disabled and none is busy.
  for (const std::string running : {"", "stage-all", "unstage-all", "discard-unstaged", "retry"}) {
    SCOPED_TRACE(running);
    FakeHost host;
    auto app = newOnePart(&host, registerWorkbench);
    app->beginBatchOp(running);
    struct Want {
      std::string batch;
      std::string label;
      bool danger;
    };
    // Indexed by group: 0 holds the staged files, 1 the unstaged ones and 2 the conflicts, which
    // have no batch buttons.
    const std::vector<std::vector<Want>> want = {
        {{"unstage-all", L::WorkbenchUnstageAll(), false}},
        {{"stage-all", L::WorkbenchStageAll(), false},
         {"discard-unstaged", L::WorkbenchDiscardUnstaged(), true}},
        {},
    };
    for (int group = 0; group < 3; ++group) {
      const auto buttons = groupBatchButtons(*app, group);
      ASSERT_EQ(buttons.size(), want[group].size()) << "group " << group;
      for (size_t i = 0; i < buttons.size(); ++i) {
        const batchButtonView& b = buttons[i];
        EXPECT_EQ(b.batch, want[group][i].batch);
        EXPECT_EQ(b.label, want[group][i].label);
        EXPECT_EQ(b.danger, want[group][i].danger);
        // No button has an empty batch name, so with nothing running this expects busy to be false
        // throughout.
        EXPECT_EQ(b.busy, b.batch == running);
        EXPECT_EQ(b.enabled, running.empty());
      }
    }
  }
}

// Pressing any of the three buttons during a stage-all must start nothing. The press on stage-all
// itself is the cancelling one, and even then the batch keeps its name until it ends.
TEST(GroupBatchButtons, ASecondBatchWaitsForTheRunningOne) {
  FakeHost host;
  auto app = newOnePart(&host, registerWorkbench);
  showChanges(*app, {fileChange("a.txt", false, true)});
  app->beginBatchOp("stage-all");
  // Taken after the batch is marked as running, so that only tasks started by the presses could
  // raise the count.
  const size_t tasks = host.tasks.size();
  for (const char* batch : {"stage-all", "unstage-all", "discard-unstaged"}) {
    runGroupBatch(*app, batch);
  }
  EXPECT_EQ(app->batchOp(), "stage-all");
  EXPECT_EQ(host.tasks.size(), tasks);
  // A type of void means no confirmation is open: the discard was turned away before it could ask.
  EXPECT_EQ(app->confirmType(), typeid(void));
}

// The second line appears as soon as either count is above zero, and then shows both, so 3 and 0
// give "+3 −0". The sign before the deletions is U+2212, a true minus, not a hyphen.
TEST(ChangeRowTooltip, ThePathAndTheLineCountsOnceCounted) {
  struct Case {
    int64_t additions;
    int64_t deletions;
    std::string want;
  } cases[] = {
      {0, 0, "src/a.txt"},
      {3, 1, "src/a.txt\n+3 \u22121"},
      {3, 0, "src/a.txt\n+3 \u22120"},
      {0, 2, "src/a.txt\n+0 \u22122"},
  };
  for (const auto& c : cases) {
    model::Change change = fileChange("src/a.txt", false, true);
    change.Additions = c.additions;
    change.Deletions = c.deletions;
    EXPECT_EQ(changeRowTooltip(change), c.want);
  }
}

class ChangeRowMenuTest : public ::testing::Test {
 protected:
  // One file for each group, found later by a key of group and path: "0:s.txt" is staged,
  // "1:dir/u.txt" unstaged. c.txt is flagged staged and unstaged as well, but the conflict flag
  // decides and puts it in group 2.
  ChangeRowMenuTest() {
    app_ = newOnePart(&host_, registerWorkbench);
    showChanges(*app_, {fileChange("s.txt", true, false), fileChange("dir/u.txt", false, true),
                        fileChange("c.txt", true, true, false, true)});
    // A root of its own makes an absolute path easy to tell from the path as listed.
    app_->gitRepo->GitRoot = "/top";
  }

  // Declared before app_, which is built with its address: members are destroyed in reverse order,
  // so the host outlives the part.
  FakeHost host_;
  std::unique_ptr<Record> app_;
};

TEST_F(ChangeRowMenuTest, TheOrderForEachKindOfFile) {
  using V = std::vector<std::string>;
  // The entries shared by both kinds of menu; the empty strings are the separators before each
  // pair.
  const V tail = {"", L::WorkbenchAIHistory(), L::WorkbenchBlame(),
                  "", L::WorkbenchCopyPath(),  L::WorkbenchReveal()};
  // Staged and unstaged files differ in the first entry alone, which unstages or stages.
  auto plain = [&](std::string first) {
    V v = {std::move(first), L::WorkbenchDiscard(), L::WorkbenchStashPath()};
    v.insert(v.end(), tail.begin(), tail.end());
    v.push_back(L::WorkbenchOpenExternal());
    return v;
  };
  // A conflicted file gets the resolving entries in place of discard and stash, and the external
  // editor moves up ahead of the shared tail.
  V conflict = {L::WorkbenchStage(),       L::WorkbenchConflictBlocks(), L::WorkbenchThreeWay(),
                L::WorkbenchUseOurs(),     L::WorkbenchUseTheirs(),      L::WorkbenchUseBoth(),
                L::WorkbenchOpenExternal()};
  conflict.insert(conflict.end(), tail.begin(), tail.end());

  EXPECT_EQ(labels(changeRowMenu(*app_, rowOf(*app_, "0:s.txt"))), plain(L::WorkbenchUnstage()));
  EXPECT_EQ(labels(changeRowMenu(*app_, rowOf(*app_, "1:dir/u.txt"))), plain(L::WorkbenchStage()));
  EXPECT_EQ(labels(changeRowMenu(*app_, rowOf(*app_, "2:c.txt"))), conflict);

  const auto menu = changeRowMenu(*app_, rowOf(*app_, "1:dir/u.txt"));
  EXPECT_TRUE(menu[0].enabled);
  EXPECT_TRUE(menu[1].enabled);
  const auto conflicted = changeRowMenu(*app_, rowOf(*app_, "2:c.txt"));
  EXPECT_TRUE(conflicted[1].enabled);
  EXPECT_TRUE(conflicted[2].enabled);
}

TEST_F(ChangeRowMenuTest, CopyAndRevealActOnThePath) {
  const auto menu = changeRowMenu(*app_, rowOf(*app_, "1:dir/u.txt"));
  // ASSERT_NE returns from the lambda, not from the test, which is why the lambda has no result. A
  // missing label therefore skips the call and never reaches through end().
  auto run = [&](const std::string& label) {
    auto it =
        std::find_if(menu.begin(), menu.end(), [&](const MenuItem& m) { return m.label == label; });
    ASSERT_NE(it, menu.end()) << label;
    EXPECT_TRUE(it->enabled) << label;
    it->run();
  };
  run(L::WorkbenchCopyPath());
  EXPECT_EQ(host_.copied, std::vector<std::string>{"dir/u.txt"}) << "as listed";
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchCopied());
  run(L::WorkbenchReveal());
  // Copying keeps the relative path, while revealing needs the absolute one, here joined to
  // "/top".
  EXPECT_EQ(host_.revealed, std::vector<std::string>{"/top/dir/u.txt"});
}

TEST_F(ChangeRowMenuTest, NoMenuOffAFileRow) {
  const int rows = static_cast<int>(app_->gitRows.size());
  ASSERT_FALSE(app_->gitRows[0].file()) << "the first group's header";
  // Below the range, one past its end, well past it, and the header at row 0, which is in range
  // but is no file.
  for (int row : {-1, rows, rows + 5, 0}) {
    EXPECT_TRUE(changeRowMenu(*app_, row).empty()) << row;
  }
  // Only the status is dropped; the rows are not rebuilt, so row 1 is still a file row. A valid
  // index is not enough for a menu: the status has to exist too.
  app_->gitStatus.reset();
  EXPECT_TRUE(changeRowMenu(*app_, 1).empty()) << "rows left over from a dropped status";
}

TEST(GitAbsPath, BlankAbsoluteAndRelativePaths) {
  // The Git root is trimmed but the path is not, because blanks may be part of a file name.
  // Cleaning "/x/./y//z/../f.txt" drops the dot, merges the double slash and lets ".." remove z,
  // which leaves "/x/y/f.txt". The "/r" in one result is the repository's root in the fixture.
  struct Case {
    const char* name;
    std::string gitRoot;
    std::string path;
    std::string want;
  } cases[] = {
      {"blank", "/g", "", ""},
      {"only blanks is a name too", "/g", " \t ", "/g/ \t "},
      {"absolute, cleaned", "/g", "/x/./y//z/../f.txt", "/x/y/f.txt"},
      {"relative, joined to the Git root", " /g ", "dir/f.txt", "/g/dir/f.txt"},
      {"relative, joined to the root when the Git root is blank", "  ", "dir/f.txt",
       "/r/dir/f.txt"},
      {"blanks around a name are part of it", "/g", "  a b .txt ", "/g/  a b .txt "},
      {"a blank before a slash makes no absolute path", "/g", " /f.txt", "/g/ /f.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    auto app = newOnePart(&host, registerWorkbench);
    showChanges(*app, {});
    app->gitRepo->GitRoot = c.gitRoot;
    EXPECT_EQ(gitAbsPath(*app, c.path), c.want);
  }
}

TEST(ChangesSearch, SelectsTheFirstMatchingFileAndClearingTheFirstOfAll) {
  FakeHost host;
  auto app = newOnePart(&host, registerWorkbench);
  showChanges(*app, {fileChange("a.txt", false, true), fileChange("b/readme.md", false, true),
                     fileChange("c.txt", false, true)});
  // The upper-case search finds "b/readme.md", so matching ignores case.
  app->setGitSearch("README");
  EXPECT_EQ(app->gitSelectedPath(), "b/readme.md");
  // The selection is held as a path and as a row index, and both have to name the same file after
  // the rows are filtered.
  ASSERT_GE(app->gitSelected, 0);
  EXPECT_EQ(app->gitRows[static_cast<size_t>(app->gitSelected)].Path, "b/readme.md");
  app->setGitSearch("zzz");
  EXPECT_EQ(app->gitSelected, -1);
  EXPECT_TRUE(app->gitSelectedPath().empty());
  // Clearing the search does not bring back the file selected before it; the selection starts
  // again at the first file.
  app->setGitSearch("");
  EXPECT_EQ(app->gitSelectedPath(), "a.txt");
  // One group header and three files.
  EXPECT_EQ(app->gitRows.size(), 4u);
}

// In the compact layout the queue is a drawer that closes once a row is chosen; in the wide layout
// it stays open. The selection moves in both.
TEST(ChangesSearch, ChoosingARowClosesOnlyTheNarrowDrawer) {
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact);
    FakeHost host;
    auto app = newOnePart(&host, registerWorkbench);
    showChanges(*app, {fileChange("a.txt", false, true), fileChange("b.txt", false, true)});
    app->setCompactLayout(compact);
    app->queueOpen = true;
    app->chooseGitRow(rowOf(*app, "1:b.txt"));
    EXPECT_EQ(app->gitSelectedPath(), "b.txt");
    EXPECT_EQ(app->queueOpen, !compact);
  }
}

// The revision counts rebuilds, not differences: it moves by one without a status, by one for
// showChanges and by one when the same rows are built again.
TEST(ChangeRowsRevision, EveryRebuildMovesIt) {
  FakeHost host;
  auto app = newOnePart(&host, registerWorkbench);
  const uint64_t before = app->gitRowsRevision;
  app->syncGitRows();  // without a status
  EXPECT_EQ(app->gitRowsRevision, before + 1);
  showChanges(*app, {fileChange("a.txt", false, true)});
  EXPECT_EQ(app->gitRowsRevision, before + 2);
  app->syncGitRows();  // the same rows again
  EXPECT_EQ(app->gitRowsRevision, before + 3);
}

}  // namespace
}  // namespace larkspire::views
