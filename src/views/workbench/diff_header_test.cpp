// The diff header's texts, menu and strips, and the copy command, on Record
// alone.

#include "views/workbench/diff_header.h"

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/session/part_fixture.h"
#include "views/workbench/diff_fixture.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

// The feature's part on the session alone.
using Record = OnePart<WorkbenchPart>;

// The same hunk is used twice, so every count is double that of one hunk: +2 −1 becomes the +4 −2
// that the tests below expect. Both headers carry the same numbers, which is enough for tests that
// read only counts and text.
model::Diff textDiff() {
  model::Diff d;
  d.Path = "src/ui/main.cpp";
  model::Hunk h;
  h.Header = "@@ -1,2 +1,3 @@";
  h.Lines = {diffLine(' ', "a"), diffLine('-', "b"), diffLine('+', "c"), diffLine('+', "d")};
  d.Hunks = {h, h};
  return d;
}

// Conflicted entries pass "U" as the letter. The staged and unstaged flags keep their defaults, so
// tests pick the side through gitDiffStaged instead.
model::Change change(std::string path, bool conflict, std::string letter = "M") {
  model::Change c;
  c.Path = std::move(path);
  c.Conflict = conflict;
  c.StatusLetter = std::move(letter);
  return c;
}

class DiffHeaderTest : public ::testing::Test {
 protected:
  // Puts the part into the state after a finished load by hand: path, diff, rows and a status that
  // lists the file. No repository is open and no load runs, so a test can change one field and
  // draw again.
  DiffHeaderTest() : app_(newOnePart(&host_, registerWorkbench)) {
    app_->selectPath("src/ui/main.cpp");
    app_->gitDiff = textDiff();
    app_->setGitDiffRows(buildDiffRowRefs(nullptr, app_->gitDiff));
    app_->gitStatus = model::Worktree{};
    app_->gitStatus->Changes = {change("src/ui/main.cpp", false)};
  }
  // Builds the menu afresh on each call, so enabled shows the state at that moment. The result
  // points into menu_ and is good only until the next call. A label that is not found fails the
  // test and yields the first item.
  const MenuItem& menuItem(const std::string& label) {
    menu_ = diffMoreActions(*app_);
    for (const MenuItem& m : menu_) {
      if (m.label == label) return m;
    }
    ADD_FAILURE() << "no item " << label;
    return menu_.front();
  }
  // Declared before app_, which holds its address, so it is built first and destroyed last.
  FakeHost host_;
  std::unique_ptr<Record> app_;
  std::vector<MenuItem> menu_;
};

TEST(DiffRenameLabelTest, NamesAMoveOnly) {
  // The paths are compared and shown as stored, blanks included: " same.txt " and "same.txt" count
  // as a move. The new side is Path, and NewPath stands in only when Path is empty. In the last
  // row Path is one blank, which is not empty, so "b" is ignored and the label ends in that blank.
  struct Case {
    std::string old, path, newPath, want;
  } cases[] = {
      {"old.txt", "new.txt", "", "old.txt → new.txt"},
      {"", "new.txt", "", ""},
      {"same.txt", "same.txt", "", ""},
      {" same.txt ", "same.txt", "", " same.txt  → same.txt"},
      {"  a ", "", "b", "  a  → b"},
      {"a", " ", "b", "a →  "},
  };
  for (const Case& c : cases) {
    model::Diff d;
    d.OldPath = c.old;
    d.Path = c.path;
    d.NewPath = c.newPath;
    EXPECT_EQ(diffRenameLabel(d), c.want) << c.old << "|" << c.path;
  }
}

TEST_F(DiffHeaderTest, TheBarsShowThePathCountsAndFlags) {
  const diffFileBarView file = diffFileBar(*app_);
  EXPECT_EQ(file.dir, "src/ui/");
  EXPECT_EQ(file.name, "main.cpp");
  EXPECT_EQ(file.path, "src/ui/main.cpp");
  EXPECT_FALSE(file.stashSelection);
  // Row 0 is the first hunk's header and row 1 its context line, so row 2 is the removed "b".
  app_->gitDiffChosen = {2};
  EXPECT_TRUE(diffFileBar(*app_).stashSelection);
  app_->gitDiffStaged = true;
  EXPECT_FALSE(diffFileBar(*app_).stashSelection) << "staged side";

  app_->toggleHunkCollapsed(0);  // collapsing changes no count
  diffInfoBarView info = diffInfoBar(*app_);
  EXPECT_FALSE(info.conflict);
  EXPECT_EQ(info.status, "M");
  EXPECT_EQ(info.added, "+4");
  EXPECT_EQ(info.removed, "\u22122");
  EXPECT_EQ(info.hunks, locales::WorkbenchHunks(2));
  EXPECT_TRUE(info.staged);
  EXPECT_FALSE(info.crlf || info.submodule);

  app_->gitStatus->Changes = {change("src/ui/main.cpp", true, "U")};
  // Back on the unstaged side with row 2 still chosen, so the conflict alone must turn
  // stashSelection off.
  app_->gitDiffStaged = false;
  info = diffInfoBar(*app_);
  EXPECT_TRUE(info.conflict);
  EXPECT_FALSE(info.conflictSteps);
  EXPECT_FALSE(diffFileBar(*app_).stashSelection) << "a conflict";
  // Steps depend on the conflicts in the whole status, not on the selected file: one conflict has
  // nowhere to go, two have.
  app_->gitStatus->Changes.push_back(change("other", true, "U"));
  EXPECT_TRUE(diffInfoBar(*app_).conflictSteps);
}

TEST_F(DiffHeaderTest, ADiffCutAtTheLineLimitCountsTheWholeFile) {
  // Its first loaded lines: the two hunks' +4 and -2.
  app_->gitDiff.Truncated = true;
  // With Truncated set these totals replace the count of loaded lines, which would give +4 and −2.
  app_->gitDiff.TotalAdded = 200000;
  app_->gitDiff.TotalRemoved = 199999;
  const diffInfoBarView info = diffInfoBar(*app_);
  EXPECT_EQ(info.added, "+200000");
  EXPECT_EQ(info.removed, "\u2212199999");
}

TEST_F(DiffHeaderTest, TheStageButtonNamesItsSideAndRefusesAConflict) {
  const std::string stage = locales::WorkbenchStage();
  const std::string unstage = locales::WorkbenchUnstage();
  EXPECT_EQ(diffStageButton(*app_), (diffStageButtonView{stage, stage + " \u00b7 Space", true}));
  app_->gitDiffStaged = true;
  EXPECT_EQ(diffStageButton(*app_),
            (diffStageButtonView{unstage, unstage + " \u00b7 Space", true}));
  // The staged side is still set here, so the conflict disables the button whatever its label
  // says.
  app_->gitStatus->Changes = {change("src/ui/main.cpp", true, "U")};
  EXPECT_FALSE(diffStageButton(*app_).enabled);
}

TEST_F(DiffHeaderTest, MoreActionsDisableWhatCannotAct) {
  EXPECT_TRUE(menuItem(locales::WorkbenchCopyPath()).enabled);
  EXPECT_TRUE(menuItem(locales::WorkbenchCopyDiff()).enabled);
  EXPECT_TRUE(menuItem(locales::WorkbenchAIExplain()).enabled);
  EXPECT_TRUE(menuItem(locales::WorkbenchAIDraft()).enabled);
  app_->aiBusy = true;  // one AI turn at a time
  EXPECT_FALSE(menuItem(locales::WorkbenchAIExplain()).enabled);
  EXPECT_FALSE(menuItem(locales::WorkbenchAIDraft()).enabled);
  app_->aiBusy = false;

  // None of the three has hunks, yet they differ: a bare move counts as empty, while a submodule
  // can still be copied because its two file lines are worth having.
  model::Diff binary, moved, submodule;
  binary.Path = "x.png";
  binary.Binary = true;
  moved.Path = "b";
  moved.OldPath = "a";
  submodule.Path = "lib";
  submodule.Submodule = true;
  struct Case {
    std::string name;
    model::Diff diff;
    bool copy;
  } cases[] = {
      {"binary", binary, false},
      {"a move without changes", moved, false},
      {"submodule without hunks", submodule, true},
  };
  for (const Case& c : cases) {
    app_->gitDiff = c.diff;
    EXPECT_EQ(menuItem(locales::WorkbenchCopyDiff()).enabled, c.copy) << c.name;
    // The command is called directly, past the disabled menu item, to show that it makes the same
    // check itself.
    app_->copySelectedDiff();
    EXPECT_EQ(host_.copied.size(), c.copy ? 1u : 0u) << c.name;
    host_.copied.clear();
  }

  app_->gitDiff = textDiff();
  menuItem(locales::WorkbenchCopyDiff()).run();
  ASSERT_EQ(host_.copied.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(host_.copied[0].rfind("--- a/src/ui/main.cpp\n+++ b/src/ui/main.cpp\n@@", 0), 0u);
  EXPECT_EQ(app_->toastMsg(), locales::WorkbenchCopied());
}

TEST_F(DiffHeaderTest, TheFailStripOffersGitOutputOnlyWithARepository) {
  EXPECT_FALSE(diffFailStrip(*app_).shown);
  app_->gitDiffFailed = true;
  EXPECT_EQ(diffFailStrip(*app_), (diffFailStripView{true, false}));
  app_->gitRepo = model::Repo{};
  app_->gitRepo->Root = "/r";
  EXPECT_EQ(diffFailStrip(*app_), (diffFailStripView{true, true}));
}

TEST_F(DiffHeaderTest, TheFindBarShowsForATextDiffOnly) {
  EXPECT_FALSE(diffFindBar(*app_).shown) << "closed";
  app_->openDiffFind();
  // The upper-case query finds the "c" of both hunks, so case is ignored and the count starts at
  // "1 / 2".
  app_->setDiffFindQuery("C");
  diffFindBarView bar = diffFindBar(*app_);
  EXPECT_TRUE(bar.shown);
  EXPECT_EQ(bar.count, "1 / 2");
  EXPECT_TRUE(bar.stepEnabled);
  app_->setDiffFindQuery("   ");
  bar = diffFindBar(*app_);
  EXPECT_EQ(bar.count, locales::WorkbenchDiffFindNoResults());
  EXPECT_FALSE(bar.stepEnabled);

  app_->gitDiff.Binary = true;
  EXPECT_FALSE(diffFindBar(*app_).shown) << "binary";
  // A fresh diff drops the binary flag, leaving the conflict as the one reason to hide the bar.
  app_->gitDiff = textDiff();
  app_->gitStatus->Changes = {change("src/ui/main.cpp", true, "U")};
  EXPECT_FALSE(diffFindBar(*app_).shown) << "a conflict";
  // The bar is hidden, not closed: the open flag outlives both the binary diff and the conflict.
  EXPECT_TRUE(app_->gitDiffFindOpen);
}

}  // namespace
}  // namespace larkspire::views
