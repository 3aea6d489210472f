// The diff body's case for a selected file and the text its Copy takes.

#include "views/workbench/diff_body.h"

#include <gtest/gtest.h>

#include "views/session/part_fixture.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

// Builds one hunk that gives four unified rows: 0 the header, 1 "old", 2 "new", 3 "same". The
// tests below pick rows by these indices. Line numbers are left unset.
model::Diff bodyTextDiff() {
  model::Diff d;
  d.Path = "a.txt";
  model::Hunk h;
  h.Header = "@@ -1,2 +1,2 @@";
  for (auto [kind, text] : {std::pair{'-', "old"}, std::pair{'+', "new"}, std::pair{' ', "same"}}) {
    model::DiffLine l;
    l.Kind = static_cast<uint8_t>(kind);
    l.Text = text;
    h.Lines.push_back(l);
  }
  d.Hunks.push_back(h);
  return d;
}

TEST(DiffBodyCaseTest, FirstMatchingCaseWins) {
  struct Case {
    const char* name;
    bool preview, loading, conflict, binary, submodule, hunks;
    DiffBodyCase want;
  };
  // Rows named "over" also set the flags of a later case, so they fail if the order of checks in
  // diffBodyCase changes.
  const Case cases[] = {
      {"preview over loading", true, true, true, false, false, true, DiffBodyCase::Preview},
      {"loading over conflict", false, true, true, false, false, true, DiffBodyCase::Loading},
      {"conflict over hunks", false, false, true, false, false, true, DiffBodyCase::Conflict},
      {"binary", false, false, false, true, false, false, DiffBodyCase::Binary},
      {"submodule without hunks", false, false, false, false, true, false, DiffBodyCase::Submodule},
      {"submodule with hunks is listed", false, false, false, false, true, true,
       DiffBodyCase::Rows},
      {"rows", false, false, false, false, false, true, DiffBodyCase::Rows},
      {"nothing", false, false, false, false, false, false, DiffBodyCase::NoDiff},
  };
  // A fresh part for each case keeps flags from leaking into the next one.
  for (const Case& c : cases) {
    FakeHost host;
    auto app = newOnePart(&host, registerWorkbench);
    app->selectPath("a.txt");
    if (c.preview) app->gitMarkdownPath = "a.txt";
    app->gitDiffLoading = c.loading;
    model::Worktree wt;
    model::Change ch;
    ch.Path = "a.txt";
    ch.Conflict = c.conflict;
    wt.Changes.push_back(ch);
    app->gitStatus = wt;
    // The whole diff is assigned first, because doing so after the two flags would overwrite them.
    if (c.hunks) app->gitDiff = bodyTextDiff();
    app->gitDiff.Binary = c.binary;
    app->gitDiff.Submodule = c.submodule;
    EXPECT_EQ(diffBodyCase(*app), c.want) << c.name;
  }
}

TEST(DiffSelectionTextTest, ChosenRowsElseTheCursorRowInTheLayoutShown) {
  FakeHost host;
  auto app = newOnePart(&host, registerWorkbench);
  app->gitDiff = bodyTextDiff();
  // The unified layout reads these prepared rows rather than gitDiff, so they have to be built
  // from the same diff.
  app->setGitDiffRows(buildDiffRowRefs(nullptr, app->gitDiff));
  EXPECT_EQ(diffSelectionText(*app), "") << "no cursor";
  app->chooseDiffRows(2, {});
  EXPECT_EQ(diffSelectionText(*app), "new\n");
  // The chosen rows win over the cursor: row 2, "new", is missing from the text.
  app->chooseDiffRows(2, {0, 1, 3});
  EXPECT_EQ(diffSelectionText(*app), "@@ -1,2 +1,2 @@\nold\nsame\n");
  app->chooseDiffRows(2, {1});  // a single chosen row is no choice
  EXPECT_TRUE(app->gitDiffChosen.empty());

  // Split rows: the change row pairs both lines and copies the new one.
  app->gitDiffSplit = true;
  // Split rows are built anew from gitDiff, and row 1 is now the old/new pair; in the unified
  // layout the same index is "old".
  app->chooseDiffRows(1, {});
  EXPECT_EQ(diffSelectionText(*app), "new\n");
}

}  // namespace
}  // namespace larkspire::views
