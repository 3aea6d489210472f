// Staging hunks and lines from the diff viewer over the real Git service: the
// line at the cursor in either layout, the chosen rows as one plan, and the
// refusals that keep a patch from landing on other lines than the ones shown.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "testing/numbered_lines.h"
#include "testing/test_helpers.h"
#include "views/session/part_fixture.h"
#include "views/workbench/diff_body.h"
#include "views/workbench/staging_diff_fixture.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

using testing::CountOf;

namespace L = locales;

class StageDiffTest : public StageDiffTestOn<GitPartTest<WorkbenchPart, registerWorkbench>> {};

TEST_F(StageDiffTest, TheLineAtTheCursorMovesAloneInEitherLayoutAndDirection) {
  struct Case {
    const char* name;
    std::string base, work;
    bool staged;  // the whole change is staged first, then the line unstaged
    bool split;
    char kind;
    std::string text;   // the line picked (split: the row whose cell of that kind holds it)
    std::string index;  // the index afterwards
  };
  const Case cases[] = {
      {"added only", "a\nb\nc\n", "a\nnew1\nnew2\nb\nc\n", false, false, '+', "new2",
       "a\nnew2\nb\nc\n"},
      {"removed only", "a\nb\nc\nd\n", "a\nd\n", false, false, '-', "c", "a\nb\nd\n"},
      {"removed of a pair", "a\nb\nc\n", "a\nB\nc\n", false, false, '-', "b", "a\nc\n"},
      {"added of a pair", "a\nb\nc\n", "a\nB\nc\n", false, false, '+', "B", "a\nb\nB\nc\n"},
      {"split: a paired row stages its addition", "a\nb\nc\n", "a\nB\nc\n", false, true, '+', "B",
       "a\nb\nB\nc\n"},
      {"split: a removal alone", "a\nb\nc\nd\n", "a\nd\n", false, true, '-', "b", "a\nc\nd\n"},
      {"last line without a final newline", "a\nb\n", "a\nb\nc", false, false, '+', "c", "a\nb\nc"},
      {"split: last line without a final newline", "a\nb\n", "a\nb\nc", false, true, '+', "c",
       "a\nb\nc"},
      {"CRLF", "a\r\nb\r\nc\r\n", "a\r\nb\r\nX\r\nc\r\n", false, false, '+', "X",
       "a\r\nb\r\nX\r\nc\r\n"},
      {"split: CRLF pair", "a\r\nb\r\n", "a\r\nB\r\n", false, true, '+', "B", "a\r\nb\r\nB\r\n"},
      {"unstage an added line", "a\nb\nc\n", "a\nB\nc\nD\n", true, false, '+', "D", "a\nB\nc\n"},
      {"unstage a removed line", "a\nb\nc\n", "a\nc\n", true, false, '-', "b", "a\nb\nc\n"},
      {"split: unstage the addition of a pair", "a\nb\nc\n", "a\nB\nc\n", true, true, '+', "B",
       "a\nc\n"},
      {"unstage a last line without a final newline", "a\n", "a\nz", true, false, '+', "z", "a\n"},
  };
  std::vector<std::string> paths;
  for (size_t i = 0; i < std::size(cases); ++i) {
    paths.push_back("case" + std::to_string(i) + ".txt");
    repo_.CommitFile(paths[i], cases[i].base, paths[i]);
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    repo_.Write(paths[i], cases[i].work);
    if (cases[i].staged) repo_.Git({"add", "--", paths[i]});
  }
  open(repo_.Root());

  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    show(paths[i], c.staged, c.split);
    app_->gitDiffSelected = rowOf(c.kind, c.text);
    const auto lines = CountOf(host_.tasks, "git.stage-line");
    app_->stageDiffSelection();
    EXPECT_EQ(CountOf(host_.tasks, "git.stage-line"), lines + 1);
    host_.Drain();
    EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
    EXPECT_EQ(index(paths[i]), c.index);
  }
}

TEST_F(StageDiffTest, AHeaderStagesItsHunkAndAContextLineNothing) {
  repo_.CommitFile("a.txt", testing::NumberedLines(30), "base");
  repo_.Write("a.txt", testing::NumberedLines(30, {{2, "two"}, {29, "twenty-nine"}}));
  open(repo_.Root());
  show("a.txt", false);

  app_->gitDiffSelected = rowOf(' ', "line 3");
  const size_t tasks = host_.tasks.size();
  app_->stageDiffSelection();
  EXPECT_EQ(host_.tasks.size(), tasks) << "a context line stages nothing";

  app_->gitDiffSelected = headerRow(1);
  app_->stageDiffSelection();
  EXPECT_EQ(host_.tasks.back(), "git.stage-hunk");
  host_.Drain();
  EXPECT_EQ(index("a.txt"), testing::NumberedLines(30, {{29, "twenty-nine"}}));
}

TEST_F(StageDiffTest, ChosenRowsStageAsOnePlan) {
  const std::string base = testing::NumberedLines(30);
  struct Case {
    const char* name;
    bool split;
    // the rows chosen: a changed line (kind, text) or a hunk's header (kind 'H', hunk number)
    std::vector<std::pair<char, std::string>> chosen;
    std::string index;
  };
  const Case cases[] = {
      {"lines of two hunks",
       false,
       {{'+', "two"}, {'-', "line 29"}},
       testing::NumberedLines(30, {{2, "line 2\ntwo"}, {29, ""}})},
      {"a header and some of its lines: the whole hunk",
       false,
       {{'H', "0"}, {'-', "line 2"}},
       testing::NumberedLines(30, {{2, "two"}})},
      {"split: paired rows stage their additions",
       true,
       {{'+', "two"}, {'+', "twenty-nine"}},
       testing::NumberedLines(30, {{2, "line 2\ntwo"}, {29, "line 29\ntwenty-nine"}})},
  };
  repo_.CommitFile("a.txt", base, "base");
  repo_.Write("a.txt", testing::NumberedLines(30, {{2, "two"}, {29, "twenty-nine"}}));
  open(repo_.Root());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    repo_.Git({"reset", "-q"});
    show("a.txt", false, c.split);
    std::set<int> chosen;
    for (const auto& [kind, text] : c.chosen) {
      chosen.insert(kind == 'H' ? headerRow(std::stoi(text)) : rowOf(kind, text));
    }
    app_->chooseDiffRows(*chosen.begin(), chosen);
    const auto plans = CountOf(host_.tasks, "git.stage-plan");
    const size_t tasks = host_.tasks.size();
    app_->stageDiffSelection();
    ASSERT_EQ(host_.tasks.size(), tasks + 1);
    EXPECT_EQ(CountOf(host_.tasks, "git.stage-plan"), plans + 1);
    host_.Drain();
    EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
    EXPECT_TRUE(app_->gitDiffChosen.empty());
    EXPECT_EQ(index("a.txt"), c.index);
  }
}

// A stage is one write: the session hears it once and reads the status once,
// whatever was staged.
TEST_F(StageDiffTest, AStageIsToldOnceAndReadsTheStatusOnce) {
  repo_.CommitFile("a.txt", "a\nb\nc\n", "a");
  repo_.CommitFile("b.txt", "a\nb\nc\n", "b");
  repo_.CommitFile("c.txt", "a\nb\nc\n", "c");
  repo_.Write("a.txt", "a\nB\nc\n");
  repo_.Write("b.txt", "a\nb\nc\nd\n");
  repo_.Write("c.txt", "c\n");
  open(repo_.Root());
  int told = 0;
  app_->repoEvents.onChanged([&told](const model::RepoChange& change) {
    if (change.index) ++told;
  });
  struct Case {
    const char* name;
    std::function<void()> stage;
  };
  const Case cases[] = {
      {"a line",
       [&] {
         show("a.txt", false);
         app_->gitDiffSelected = rowOf('+', "B");
         app_->stageDiffSelection();
       }},
      {"a hunk",
       [&] {
         show("b.txt", false);
         app_->gitDiffSelected = headerRow(0);
         app_->stageDiffSelection();
       }},
      {"every unstaged change", [&] { app_->stageAllChanges(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    told = 0;
    const uint64_t reads = app_->gitStatusReads;
    c.stage();
    host_.Drain();
    EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(app_->gitStatusReads - reads, 1u);
  }
  EXPECT_EQ(index("c.txt"), "c\n");
}

// After one line is staged the change list and the diff shown are those of
// the new index: the file on both sides with its staged numbers, and its
// unstaged diff with the staged line as context.
TEST_F(StageDiffTest, AfterALineIsStagedTheListAndTheDiffShowTheNewIndex) {
  repo_.CommitFile("a.txt", "a\nb\nc\nd\ne\nf\ng\nh\n", "a");
  repo_.Write("a.txt", "a\nB\nc\nd\ne\nf\nG\nh\n");
  open(repo_.Root());
  show("a.txt", false);
  app_->gitDiffSelected = rowOf('+', "B");
  app_->stageDiffSelection();
  while (host_.Drain() > 0) {
  }
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(index("a.txt"), "a\nb\nB\nc\nd\ne\nf\ng\nh\n");

  ASSERT_TRUE(app_->gitStatus);
  ASSERT_EQ(app_->gitStatus->Changes.size(), 1u);
  const model::Change& c = app_->gitStatus->Changes[0];
  EXPECT_TRUE(c.Staged);
  EXPECT_TRUE(c.Unstaged);
  EXPECT_EQ(c.Additions, 1);  // the staged side's numbers
  EXPECT_EQ(c.Deletions, 0);

  EXPECT_FALSE(app_->gitDiffStaged);
  std::string shown;
  for (const diffRowRef& r : app_->gitDiffRows()) {
    if (!r.header())
      shown += static_cast<char>(r.Kind) + std::string(diffRowLine(app_->gitDiff, r).Text) + "|";
  }
  EXPECT_EQ(shown, " a|-b| B| c| d| e| f|-g|+G| h|");
}

// The shown file's diff is read beside the status after a stage, once: kept
// when the file stays on its side, and read from its other side when the
// stage moved all of it there, never left showing the side it no longer has.
TEST_F(StageDiffTest, TheDiffReadBesideTheStatusShowsOnlyTheSideTheRowsKeep) {
  struct Case {
    const char* name;
    std::string work;
    std::string line;  // the added line staged
    bool staged;       // the side shown afterwards
    std::string shown;
    long loads;  // the diffs the window read after the stage
  } cases[] = {
      {"part of the file", "a\nB\nc\nD\n", "B", false, " a| B| c|+D|", 1},
      {"its last line", "a\nB\nc\n", "B", true, " a|+B| c|", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRepo repo;
    repo.CommitFile("a.txt", "a\nc\n", "a");
    repo.Write("a.txt", c.work);
    open(repo.Root());
    app_->showWorkbenchTab(WorkbenchTab::Changes);
    show("a.txt", false);
    app_->gitDiffSelected = rowOf('+', c.line);
    const auto loads = CountOf(host_.tasks, "git.diff");
    app_->stageDiffSelection();
    while (host_.Drain() > 0) {
    }
    EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
    EXPECT_EQ(app_->gitDiffStaged, c.staged);
    std::string shown;
    for (const diffRowRef& r : app_->gitDiffRows()) {
      if (!r.header())
        shown += static_cast<char>(r.Kind) + std::string(diffRowLine(app_->gitDiff, r).Text) + "|";
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(CountOf(host_.tasks, "git.diff") - loads, c.loads);
  }
}

// A diff read beside a status read in flight waits for that read's rows: it
// never shows before them, nor a side of the file the rows no longer have.
TEST_F(StageDiffTest, ADiffReadBesideTheStatusWaitsForItsRows) {
  repo_.CommitFile("a.txt", "a\nc\n", "a");
  repo_.CommitFile("b.txt", "a\nc\n", "b");
  repo_.Write("a.txt", "a\nB\nc\n");
  repo_.Write("b.txt", "a\nB\nc\nD\n");
  open(repo_.Root());
  app_->showWorkbenchTab(WorkbenchTab::Changes);
  auto shownText = [&] {
    std::string out;
    for (const diffRowRef& r : app_->gitDiffRows()) {
      if (!r.header())
        out += static_cast<char>(r.Kind) + std::string(diffRowLine(app_->gitDiff, r).Text) + "|";
    }
    return out;
  };
  struct Case {
    const char* path;
    std::string staged;  // the index written while the diff is shown
    bool side;           // the side shown afterwards
    std::string shown;
  } cases[] = {
      {"a.txt", "a\nB\nc\n", true, " a|+B| c|"},      // all of it: the staged side
      {"b.txt", "a\nB\nc\n", false, " a| B| c|+D|"},  // part of it: the diff read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    show(c.path, false);
    const std::string before = shownText();
    const std::string blob(base::TrimSpace(
        testing::RunGit(repo_.Root(), {"hash-object", "-w", "--stdin"}, c.staged).Stdout));
    repo_.Git({"update-index", "--cacheinfo", "100644," + blob + "," + c.path});
    app_->gitStatusInflight.store(1);  // the read of the index written runs
    app_->loadGitDiffBesideStatus();
    host_.Drain();
    EXPECT_EQ(shownText(), before) << "shown before its rows";
    app_->gitStatusInflight.store(0);
    app_->refreshGit();
    while (host_.Drain() > 0) {
    }
    EXPECT_EQ(app_->gitDiffStaged, c.side);
    EXPECT_EQ(shownText(), c.shown);
  }
}

TEST_F(StageDiffTest, AFileChangedSinceItWasShownIsRefusedAndReloaded) {
  repo_.CommitFile("a.txt", testing::NumberedLines(30), "base");
  const std::string shown = testing::NumberedLines(30, {{2, "two"}, {29, "twenty-nine"}});
  open(repo_.Root());
  for (const bool plan : {false, true}) {
    SCOPED_TRACE(plan ? "chosen rows" : "the cursor's line");
    repo_.Write("a.txt", shown);
    show("a.txt", false);
    if (plan) {
      app_->chooseDiffRows(rowOf('+', "two"), {rowOf('+', "two"), rowOf('+', "twenty-nine")});
    } else {
      app_->gitDiffSelected = rowOf('+', "two");
    }
    // Another line is inserted above: the shown indexes now name other lines.
    repo_.Write("a.txt", "inserted\n" + shown);
    app_->stageDiffSelection();
    host_.Drain();

    EXPECT_EQ(repo_.Git({"diff", "--cached", "--name-only"}), "") << "nothing written";
    EXPECT_EQ(app_->errorCode(), "git_stale");
    EXPECT_EQ(app_->errorMsg(), L::ErrorsGitStale()) << "still shown after the reload";
    EXPECT_FALSE(app_->gitDiffLoading);
    ASSERT_FALSE(app_->gitDiff.Hunks.empty());
    EXPECT_EQ(app_->gitDiff.Hunks[0].Lines[0].Text, "inserted") << "the diff was reloaded";
    EXPECT_TRUE(app_->gitDiffChosen.empty());
    app_->clearError();
  }
}

TEST_F(StageDiffTest, TheLineMenuActsOnItsLineOrOnTheChosenRows) {
  repo_.CommitFile("a.txt", testing::NumberedLines(30), "base");
  repo_.Write("a.txt", testing::NumberedLines(30, {{2, "two"}, {29, "twenty-nine"}}));
  open(repo_.Root());
  show("a.txt", false);
  const int two = rowOf('+', "two");
  const diffRowRef& row = app_->gitDiffRows()[static_cast<size_t>(two)];

  using V = std::vector<std::string>;
  auto labels = [](const std::vector<MenuItem>& menu) {
    V out;
    for (const MenuItem& m : menu) out.push_back(m.label + (m.enabled ? "" : " (disabled)"));
    return out;
  };
  EXPECT_TRUE(diffLineStageMenu(*app_, -1, 0).empty());
  EXPECT_TRUE(diffLineStageMenu(*app_, 0, -1).empty());
  const auto menu = diffLineStageMenu(*app_, row.Index, row.LineIndex);
  EXPECT_EQ(labels(menu),
            (V{L::WorkbenchStageLine(), L::WorkbenchDiscardLine(), L::WorkbenchStashSelection()}));
  menu[0].run();
  EXPECT_EQ(host_.tasks.back(), "git.stage-line");
  host_.Drain();
  EXPECT_EQ(index("a.txt"), testing::NumberedLines(30, {{2, "line 2\ntwo"}}));

  // Two chosen rows: the entry stages them as one plan.
  show("a.txt", false);
  app_->chooseDiffRows(rowOf('-', "line 2"), {rowOf('-', "line 2"), rowOf('-', "line 29")});
  diffLineStageMenu(*app_, 0, 0)[0].run();
  EXPECT_EQ(host_.tasks.back(), "git.stage-plan");
  host_.Drain();
  EXPECT_EQ(index("a.txt"), testing::NumberedLines(30, {{2, "two"}, {29, ""}}));

  // The staged side offers unstaging only.
  show("a.txt", true);
  EXPECT_EQ(labels(diffLineStageMenu(*app_, 0, 0)), V{L::WorkbenchUnstageLine()});
}

}  // namespace
}  // namespace larkspire::views
