// The History list over real repositories: the filter syntax, the graph
// glyphs, paging, failures, the per-repository memory, refs that move
// between pages, the focus of a jump, the branch filter and the row menu.

#include "views/history/history_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/history/history_list_fixture.h"
#include "views/history/history_part.h"
#include "views/session/part_fixture.h"
#include "views/session/repo_memory.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class HistoryListTest : public HistoryListTestOn<GitPartTest<HistoryPart, registerHistory>> {};

TEST(HistoryFilterTest, SplitsTheSearchText) {
  struct Case {
    std::string text;
    historyFilter want;
  };
  const std::vector<Case> cases = {
      {"fix since:2024-01-01 author:ann",
       historyFilter{"fix author:ann", "", "", "2024-01-01", ""}},
      {"author:Ann Lee", historyFilter{"", "Ann Lee", "", "", ""}},
      {"A:ann", historyFilter{"", "ann", "", "", ""}},
      {"c:cache", historyFilter{"", "", "cache", "", ""}},
      {"Content:Cache Key", historyFilter{"", "", "Cache Key", "", ""}},
      {"since: yesterday", historyFilter{"yesterday", "", "", "", ""}},
      {"since:a since:b", historyFilter{"", "", "", "b", ""}},
      {"   \t ", historyFilter{}},
      {"before:2024", historyFilter{"", "", "", "", "2024"}},
      {"befor:2024", historyFilter{"befor:2024", "", "", "", ""}},
      {"AFTER:Monday  parser   bug UNTIL:today",
       historyFilter{"parser bug", "", "", "Monday", "today"}},
      {"a:ann since:2020", historyFilter{"", "ann", "", "2020", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitHistoryFilter(c.text), c.want) << c.text;
  EXPECT_EQ(historyBranchFor("  v1.0 ", "main"), "v1.0");
  EXPECT_EQ(historyBranchFor(" ", " main "), "main");
}

TEST(HistoryGraphTest, GlyphsCellsAndLaneColours) {
  EXPECT_EQ(graphGlyph("*|/\\x"), "\u25CF\u2502\u2571\u2572x");
  // A blank lane between two lanes is an empty piece at its own position.
  EXPECT_EQ(historyGraphCells("*   |"), (std::vector<std::string_view>{"*", "", "", "|"}));
  EXPECT_EQ(historyGraphCells("*"), (std::vector<std::string_view>{"*"}));
  struct Case {
    int index;
    bool dark;
    const char* want;
  };
  for (const Case& c : std::vector<Case>{{0, false, "#0f766e"},
                                         {3, false, "#be123c"},
                                         {6, false, "#0f766e"},
                                         {-4, false, "#0f766e"},
                                         {5, true, "#a3e635"},
                                         {7, true, "#fbbf24"}}) {
    EXPECT_EQ(historyLaneColor(c.index, c.dark), c.want) << c.index << c.dark;
  }
  model::CommitInfo c;
  c.Subject = "Add <img src=x>";
  HistoryRows rows;
  rows.push_back(c);
  c.Refs = {"HEAD", "main", "origin/main"};
  rows.push_back(c);
  EXPECT_EQ(historyRowTooltip(rows[0]), "Add <img src=x>");
  EXPECT_EQ(historyRowTooltip(rows[1]), "Add <img src=x>\nHEAD \u00B7 main \u00B7 origin/main");
  EXPECT_EQ(historyFileChipText("src/a.cpp", ""), "src/a.cpp");
  EXPECT_EQ(historyFileChipText("src/a.cpp", " 0123456789abcdef "), "src/a.cpp @ 0123456789ab");
  EXPECT_EQ(historyCompareMarkHash(" 0123456789ab ", ""), "0123456");
  EXPECT_EQ(historyCompareMarkHash("0123456789ab", "01234567"), "01234567");
}

// A page of 50 with nothing beyond asks no further page; a 51st commit comes
// as a one-commit page appended without replacing the list.
TEST_F(HistoryListTest, PagesOfFifty) {
  for (int total : {50, 51}) {
    SCOPED_TRACE(total);
    testing::TempRepo repo;
    addCommits(repo, total);
    open(repo.Root());
    ASSERT_EQ(app_->gitHistory.size(), 50u);
    EXPECT_TRUE(app_->gitHistoryLoaded);
    EXPECT_EQ(app_->gitHistoryHasMore, total > 50);
    EXPECT_EQ(app_->gitCommitSelected, 0);
    const uint64_t revision = app_->gitHistoryRevision;
    const size_t before = tasksNamed("git.history.more");
    app_->maybeLoadMoreHistory(false);  // the end is not in view
    EXPECT_EQ(tasksNamed("git.history.more"), before);
    app_->maybeLoadMoreHistory(true);
    drain();
    EXPECT_EQ(tasksNamed("git.history.more"), before + (total > 50 ? 1 : 0));
    EXPECT_EQ(app_->gitHistory.size(), static_cast<size_t>(total));
    EXPECT_FALSE(app_->gitHistoryHasMore);
    EXPECT_EQ(app_->gitHistoryRevision, revision);  // appended, not replaced
    EXPECT_EQ(app_->gitHistory.back().subject(), "commit 1");
    EXPECT_FALSE(app_->gitHistory.back().graph().empty());
  }
}

// A failed further page is not retried while the list stays at its end;
// leaving the end and coming back retries. A failed first page keeps the
// list, marks it stale and takes no further page.
TEST_F(HistoryListTest, FailuresHoldTheList) {
  addCommits(repo_, 120);
  open(repo_.Root());
  ASSERT_EQ(app_->gitHistory.size(), 50u);
  app_->gitHistoryBranch = "no-such-branch";  // the next read fails in git
  app_->maybeLoadMoreHistory(true);
  drain();
  EXPECT_TRUE(app_->gitHistoryLoadMoreFailed);
  EXPECT_FALSE(app_->gitHistoryLoadingMore);
  const size_t tries = tasksNamed("git.history.more");
  app_->maybeLoadMoreHistory(true);
  EXPECT_EQ(tasksNamed("git.history.more"), tries);
  app_->gitHistoryBranch.clear();
  app_->maybeLoadMoreHistory(false);
  EXPECT_FALSE(app_->gitHistoryLoadMoreFailed);
  app_->maybeLoadMoreHistory(true);
  drain();
  EXPECT_EQ(app_->gitHistory.size(), 100u);

  app_->gitHistoryBranch = "no-such-branch";
  app_->reloadHistory();
  drain();
  EXPECT_TRUE(app_->gitHistoryStale);
  EXPECT_EQ(app_->gitHistory.size(), 100u);
  EXPECT_EQ(app_->errorMsg(), L::WorkbenchHistoryStale());
  EXPECT_EQ(app_->errorCode(), "git");
  const size_t more = tasksNamed("git.history.more");
  app_->maybeLoadMoreHistory(true);
  EXPECT_EQ(tasksNamed("git.history.more"), more);

  app_->gitHistoryBranch.clear();
  app_->reloadHistory();
  drain();
  EXPECT_FALSE(app_->gitHistoryStale);
  EXPECT_EQ(app_->gitHistory.size(), 50u);
}

// Commits made between two pages shift the next page onto rows already
// listed: the list starts again from the top, keeping the selected commit,
// and never lists a hash twice.
TEST_F(HistoryListTest, RefsMovedBetweenPagesReloadKeepingTheSelection) {
  addCommits(repo_, 80);
  open(repo_.Root());
  app_->chooseHistoryRow(10);
  const std::string chosen = app_->gitHistory[10].hash();
  addCommits(repo_, 3, "g.txt", "newer");
  app_->maybeLoadMoreHistory(true);
  drain();
  EXPECT_TRUE(hashesUnique());
  EXPECT_EQ(app_->gitHistory.front().subject(), "newer 3");
  ASSERT_EQ(app_->gitCommitSelected, 13);
  EXPECT_EQ(app_->gitHistory[13].hash(), chosen);
  EXPECT_TRUE(app_->gitHistoryFocus.empty());
  app_->maybeLoadMoreHistory(true);
  drain();
  EXPECT_EQ(app_->gitHistory.size(), 83u);
  EXPECT_TRUE(hashesUnique());
}

// The refs move again while the page read for their first move loads: that
// load is not stopped; once it is taken in, the page is read once more,
// keeping the selected commit. Asked again with nothing moved since, the
// list reads nothing.
TEST_F(HistoryListTest, RefsMovedWhileAPageLoadsReadItOnceMoreAfterIt) {
  addCommits(repo_, 3);
  open(repo_.Root());
  app_->showWorkbenchTab(WorkbenchTab::History);
  drain();
  app_->chooseHistoryRow(1);
  const std::string chosen = app_->gitHistory[1].hash();
  const size_t reads = tasksNamed("git.history");
  addCommits(repo_, 1, "g.txt", "newer");
  app_->repoWritten({.refs = true});  // its completion waits in the queue
  addCommits(repo_, 1, "g.txt", "newest");
  app_->repoWritten({.refs = true});
  EXPECT_EQ(tasksNamed("git.history"), reads + 1) << "the running load is not stopped";
  drain();
  EXPECT_EQ(tasksNamed("git.history"), reads + 2) << "read once more after it";
  EXPECT_EQ(app_->gitHistory.front().subject(), "newest 1");
  ASSERT_EQ(app_->gitCommitSelected, 3);
  EXPECT_EQ(app_->gitHistory[3].hash(), chosen);

  app_->reloadHistory();
  app_->showWorkbenchTab(WorkbenchTab::History);
  EXPECT_EQ(tasksNamed("git.history"), reads + 2) << "the list answers them";
}

// Keys held over the list (PageDown, End, a run of arrows) select every row
// they pass; only the row the cursor rests on loads its detail, and a load
// still running for a row passed over never lands.
TEST_F(HistoryListTest, CursorMovesLoadOneDetailWhereTheyRest) {
  addCommits(repo_, 40);
  open(repo_.Root());
  drain();
  const auto start = std::chrono::steady_clock::now();
  const size_t loads = tasksNamed("git.commit-detail");
  for (int row = 1; row <= 30; ++row) app_->moveHistoryCursor(row);
  EXPECT_EQ(app_->gitCommitSelected, 30);
  EXPECT_EQ(tasksNamed("git.commit-detail"), loads) << "nothing loads while the cursor moves";
  ASSERT_TRUE(app_->settleHistoryDetail(start)) << "not yet rested: it says how long to wait";
  EXPECT_EQ(tasksNamed("git.commit-detail"), loads);
  const auto rested = std::chrono::steady_clock::now() + kHistoryDetailSettle;
  EXPECT_FALSE(app_->settleHistoryDetail(rested));
  EXPECT_FALSE(app_->settleHistoryDetail(rested)) << "one load per rest";
  drain();
  EXPECT_EQ(tasksNamed("git.commit-detail"), loads + 1);
  EXPECT_EQ(app_->gitCommitDetail.Hash, app_->gitHistory[30].hash());
  EXPECT_FALSE(app_->gitCommitLoading);

  // A load that started for row 31 is dropped when the cursor moves on
  // before it lands; the row it rests on shows.
  app_->moveHistoryCursor(31);
  app_->settleHistoryDetail(std::chrono::steady_clock::now() + kHistoryDetailSettle);
  app_->moveHistoryCursor(32);
  drain();
  EXPECT_EQ(app_->gitCommitDetail.Hash, app_->gitHistory[30].hash()) << "row 31's load dropped";
  app_->settleHistoryDetail(std::chrono::steady_clock::now() + kHistoryDetailSettle);
  drain();
  EXPECT_EQ(app_->gitCommitDetail.Hash, app_->gitHistory[32].hash());

  // Back on the shown commit before resting elsewhere: nothing loads.
  const size_t before = tasksNamed("git.commit-detail");
  app_->moveHistoryCursor(33);
  app_->moveHistoryCursor(32);
  EXPECT_FALSE(app_->settleHistoryDetail(std::chrono::steady_clock::now() + kHistoryDetailSettle));
  EXPECT_EQ(tasksNamed("git.commit-detail"), before);
  EXPECT_FALSE(app_->gitCommitLoading);
}

// A jump's commit is selected by the next first page when listed; the page
// empties the focus either way.
TEST_F(HistoryListTest, FocusSelectsTheJumpedCommit) {
  addCommits(repo_, 8);
  open(repo_.Root());
  const std::string target = app_->gitHistory[5].hash();
  for (const auto& [focus, want] :
       std::vector<std::pair<std::string, int>>{{target, 5}, {std::string(40, 'f'), -1}}) {
    app_->gitHistoryFocus = focus;
    app_->reloadHistory();
    drain();
    EXPECT_EQ(app_->gitCommitSelected, want) << focus;
    EXPECT_TRUE(app_->gitHistoryFocus.empty());
  }
}

// The file history's toast states the count only when the first page holds
// the whole history.
TEST_F(HistoryListTest, FileHistoryToast) {
  addCommits(repo_, 3, "a.txt");
  addCommits(repo_, 4, "b.txt");
  addCommits(repo_, 51, "c.txt");
  open(repo_.Root());
  struct Case {
    const char* path;
    std::string toast;
  };
  for (const Case& c : {Case{"a.txt", L::WorkbenchFileHistoryToast("3")},
                        Case{"c.txt", L::WorkbenchFileHistoryToastMany("50")}}) {
    app_->clearToast();
    app_->gitHistoryPath = c.path;
    app_->reloadHistory();
    drain();
    EXPECT_EQ(app_->toastMsg(), c.toast) << c.path;
    EXPECT_EQ(app_->gitCommitSelected, 0);
  }
  app_->clearFileHistory();
  drain();
  EXPECT_TRUE(app_->gitHistoryPath.empty());
  EXPECT_EQ(app_->gitHistory.size(), 50u);
  EXPECT_TRUE(app_->gitHistoryHasMore);
}

// Pointing the list at another file (or back at the whole history) drops
// the rows at once: while the first page loads the list shows it is loading,
// never the rows of the file before under the new name. The same file asked
// again keeps its rows until the new page lands.
TEST_F(HistoryListTest, AnotherFileLoadsWithoutTheOldRows) {
  addCommits(repo_, 2, "a.txt", "a");
  addCommits(repo_, 3, "b.txt", "b");
  open(repo_.Root());
  const std::string tip = app_->gitHistory.front().hash();
  struct Step {
    const char* name;
    std::function<void()> act;
    bool dropped;
    size_t rows;
    std::string newest;
  };
  const std::vector<Step> steps = {
      {"a file", [&] { app_->showFileHistory("a.txt"); }, true, 2, "a 2"},
      {"the same file", [&] { app_->showFileHistory("a.txt"); }, false, 2, "a 2"},
      {"another file", [&] { app_->showFileHistory("b.txt"); }, true, 3, "b 3"},
      {"the file from a commit", [&] { app_->showFileHistoryAt("b.txt", tip); }, true, 3, "b 3"},
      {"all commits", [&] { app_->clearFileHistory(); }, true, 5, "b 3"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_FALSE(app_->gitHistory.empty());
    const uint64_t revision = app_->gitHistoryRevision;
    step.act();
    EXPECT_EQ(app_->gitHistory.empty(), step.dropped);
    EXPECT_EQ(historyEmpty(*app_) == HistoryEmpty::Loading, step.dropped);
    if (step.dropped) {
      EXPECT_NE(app_->gitHistoryRevision, revision);
      EXPECT_FALSE(app_->gitHistoryHasMore);
    }
    drain();
    EXPECT_EQ(historyEmpty(*app_), HistoryEmpty::None);
    ASSERT_EQ(app_->gitHistory.size(), step.rows);
    EXPECT_EQ(app_->gitHistory.front().subject(), step.newest);
    EXPECT_EQ(app_->gitCommitSelected, 0);
  }
}

TEST_F(HistoryListTest, EmptyStates) {
  open(repo_.Root());
  EXPECT_EQ(historyEmpty(*app_), HistoryEmpty::NoCommits);
  EXPECT_EQ(historyNoCommitsHint(*app_), L::WorkbenchUnbornHistoryHint());
  app_->gitHistorySearch = "nothing";
  EXPECT_EQ(historyEmpty(*app_), HistoryEmpty::NoMatches);
  app_->reloadHistory();
  EXPECT_EQ(historyEmpty(*app_), HistoryEmpty::Loading);
  drain();
  addCommits(repo_, 1);
  app_->gitHistorySearch.clear();
  app_->reloadHistory();
  drain();
  EXPECT_EQ(historyEmpty(*app_), HistoryEmpty::None);
}

}  // namespace
}  // namespace larkspire::views
