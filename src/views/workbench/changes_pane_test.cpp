// The queue card's and the Changes tab's decisions on the window state: the
// tab strip, the chips, the list area, the batch buttons, a file row's
// tooltip and menu, the footer, the path and editor choices, the search and
// the rows' life across a repository switch.

#include "views/workbench/changes_pane.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/path.h"
#include "locales/catalog_gen.h"
#include "views/framework/git_app_fixture.h"
#include "views/framework/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// A change as the status reads it; the group follows from the flags.
model::Change fileChange(std::string path, bool staged, bool unstaged, bool untracked = false,
                         bool conflict = false) {
  model::Change c;
  c.Path = std::move(path);
  c.Staged = staged;
  c.Unstaged = unstaged;
  c.Untracked = untracked;
  c.Conflict = conflict;
  c.StatusLetter = conflict ? "U" : untracked ? "?" : "M";
  return c;
}

// Shows a repository at /r with these changes and builds the rows.
void showChanges(App& app, std::vector<model::Change> changes) {
  model::Repo r;
  r.ID = r.Root = "/r";
  r.GitDir = "/r/.git";
  app.gitRepo = r;
  model::Worktree w;
  w.RepoID = "/r";
  w.Changes = std::move(changes);
  app.gitStatus = std::move(w);
  app.syncGitRows();
}

int rowOf(const App& app, std::string_view key) {
  for (size_t i = 0; i < app.gitRows.size(); ++i) {
    if (app.gitRows[i].key() == key) return static_cast<int>(i);
  }
  ADD_FAILURE() << "no row " << key;
  return -1;
}

std::vector<std::string> labels(const std::vector<MenuItem>& menu) {
  std::vector<std::string> out;
  for (const MenuItem& m : menu) out.push_back(m.label);
  return out;
}

// Counts the writes that reach the settings service.
class CountingSettings : public FakeSettings {
 public:
  int updates = 0;
  config::Updated Update(const Edit& edit) override {
    ++updates;
    return FakeSettings::Update(edit);
  }
};

TEST(QueueTabs, LabelsCountsTooltipsAndSelection) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->gitShowUntracked = false;
  showChanges(*app, {fileChange("a.txt", false, true), fileChange("new.txt", false, true, true)});
  for (int i = 0; i < 3; ++i) app->gitHistory.push_back({});
  app->gitStashes.resize(1);
  app->gitHistoryLoaded = app->gitBranchesLoaded = app->gitStashesLoaded = true;
  app->selectWorkbenchTab(2);
  const std::vector<queueTabView> want = {
      {0, L::WorkbenchFilesTab(), 0, false, false, L::WorkbenchFilesTab()},
      // The hidden untracked file counts too.
      {1, L::WorkbenchChanges(), 2, true, false, L::WorkbenchChanges() + " · 2"},
      {2, L::WorkbenchHistory(), 3, true, true, L::WorkbenchHistory() + " · 3"},
      {3, L::WorkbenchBranches(), 0, true, false, L::WorkbenchBranches()},
      {4, L::WorkbenchStashTab(), 1, true, false, L::WorkbenchStashTab() + " · 1"},
  };
  EXPECT_EQ(queueTabs(*app), want);

  // Without a status the Changes tab still shows its 0, with the bare label.
  app->gitStatus.reset();
  const queueTabView changes = queueTabs(*app)[1];
  EXPECT_TRUE(changes.showCount);
  EXPECT_EQ(changes.count, 0);
  EXPECT_EQ(changes.tooltip, L::WorkbenchChanges());

  // A list not read for this repository shows no count at all.
  app->gitHistoryLoaded = app->gitBranchesLoaded = app->gitStashesLoaded = false;
  for (int tab : {2, 3, 4}) {
    const queueTabView unread = queueTabs(*app)[tab];
    EXPECT_FALSE(unread.showCount) << tab;
    EXPECT_EQ(unread.tooltip, unread.label) << tab;
  }
}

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
    auto app = newTestApp(&host);
    app->gitSortMode = c.sort;
    app->gitShowUntracked = c.untracked;
    app->gitTreeMode = c.tree;
    const auto chips = changesChips(*app);
    ASSERT_EQ(chips.size(), 5u);
    std::vector<bool> on;
    for (const auto& chip : chips) on.push_back(chip.on);
    EXPECT_EQ(on, c.on);
    EXPECT_EQ(chips[4].chip, ChangesChip::Tree);
    EXPECT_EQ(chips[4].label, c.treeLabel);
  }
}

TEST(ChangesChips, PressingSavesWhatChangesAndNothingElse) {
  FakeHost host;
  auto settings = std::make_shared<CountingSettings>();
  service::Services services;
  services.Settings = settings;
  auto app = New(&host, "1.0.0", false, false, services);
  showChanges(*app, {fileChange("a.txt", false, true), fileChange("new.txt", false, true, true)});
  ASSERT_TRUE(app->gitShowUntracked);
  const size_t withUntracked = app->gitRows.size();

  pressChangesChip(*app, ChangesChip::SortStatus);
  EXPECT_EQ(app->gitSortMode, 1);
  EXPECT_EQ(settings->Snapshot().Git.ChangesSortMode, 1);
  const int writes = settings->updates;
  pressChangesChip(*app, ChangesChip::SortStatus);
  EXPECT_EQ(app->gitSortMode, 1);
  EXPECT_EQ(settings->updates, writes) << "the chip already on changes nothing";

  pressChangesChip(*app, ChangesChip::Untracked);
  EXPECT_FALSE(app->gitShowUntracked);
  EXPECT_FALSE(settings->Snapshot().Git.ShowUntracked);
  EXPECT_FALSE(app->settings.Git.ShowUntracked);
  EXPECT_EQ(app->gitRows.size(), withUntracked - 1);
  pressChangesChip(*app, ChangesChip::Untracked);
  EXPECT_TRUE(app->gitShowUntracked);
  EXPECT_TRUE(settings->Snapshot().Git.ShowUntracked);
  EXPECT_EQ(app->gitRows.size(), withUntracked);

  pressChangesChip(*app, ChangesChip::Tree);
  EXPECT_TRUE(app->gitTreeMode);
  EXPECT_TRUE(settings->Snapshot().Git.ChangesTreeMode);
  EXPECT_EQ(changesChips(*app)[4].label, L::WorkbenchTree());
  pressChangesChip(*app, ChangesChip::Tree);
  EXPECT_FALSE(app->gitTreeMode);
  EXPECT_FALSE(settings->Snapshot().Git.ChangesTreeMode);
  EXPECT_EQ(changesChips(*app)[4].label, L::WorkbenchFlat());
}

TEST(ChangesBody, RowsFirstThenLoadingBareSearchAndClean) {
  struct Case {
    const char* name;
    std::vector<model::Change> changes;
    std::function<void(App&)> set;
    ChangesBody want;
  } cases[] = {
      {"rows", {fileChange("a.txt", false, true)}, [](App&) {}, ChangesBody::Rows},
      {"rows even while stale",
       {fileChange("a.txt", false, true)},
       [](App& a) { a.gitStatusStale = true; },
       ChangesBody::Rows},
      {"awaiting the first status",
       {},
       [](App& a) { a.gitStatusWait = true; },
       ChangesBody::Loading},
      {"the last read failed", {}, [](App& a) { a.gitStatusStale = true; }, ChangesBody::Loading},
      {"loading before a search matching nothing",
       {fileChange("a.txt", false, true)},
       [](App& a) {
         a.gitStatusWait = true;
         a.gitSearch = "zzz";
       },
       ChangesBody::Loading},
      {"a bare repository", {}, [](App& a) { a.gitRepo->Bare = true; }, ChangesBody::Bare},
      {"a bare snapshot", {}, [](App& a) { a.gitStatus->Bare = true; }, ChangesBody::Bare},
      {"a search matching nothing",
       {fileChange("a.txt", false, true)},
       [](App& a) { a.gitSearch = "zzz"; },
       ChangesBody::SearchEmpty},
      {"a blank search is none", {}, [](App& a) { a.gitSearch = " \t "; }, ChangesBody::Clean},
      {"clean", {}, [](App&) {}, ChangesBody::Clean},
      {"a folder that is not a repository",
       {fileChange("a.txt", false, true)},
       [](App& a) { a.gitRepo->GitDir.clear(); },
       ChangesBody::NotRepo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    auto app = newTestApp(&host);
    showChanges(*app, c.changes);
    c.set(*app);
    app->syncGitRows();
    EXPECT_EQ(changesBody(*app), c.want);
  }
}

TEST(GroupBatchButtons, PerGroupBusyAndDisabledWhileAnyBatchRuns) {
  for (const std::string running : {"", "stage-all", "unstage-all", "discard-unstaged", "retry"}) {
    SCOPED_TRACE(running);
    FakeHost host;
    auto app = newTestApp(&host);
    app->beginBatchOp(running);
    struct Want {
      std::string batch;
      std::string label;
      bool danger;
    };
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
        EXPECT_EQ(b.busy, b.batch == running);
        EXPECT_EQ(b.enabled, running.empty());
      }
    }
  }
}

TEST(GroupBatchButtons, ASecondBatchWaitsForTheRunningOne) {
  FakeHost host;
  auto app = newTestApp(&host);
  showChanges(*app, {fileChange("a.txt", false, true)});
  app->beginBatchOp("stage-all");
  const size_t tasks = host.tasks.size();
  for (const char* batch : {"stage-all", "unstage-all", "discard-unstaged"}) {
    runGroupBatch(*app, batch);
  }
  EXPECT_EQ(app->batchOp(), "stage-all");
  EXPECT_EQ(host.tasks.size(), tasks);
  EXPECT_TRUE(app->confirmKind.empty());
}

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
  ChangeRowMenuTest() {
    app_ = newTestApp(&host_);
    showChanges(*app_, {fileChange("s.txt", true, false), fileChange("dir/u.txt", false, true),
                        fileChange("c.txt", true, true, false, true)});
    app_->gitRepo->GitRoot = "/top";
  }

  FakeHost host_;
  std::unique_ptr<App> app_;
};

TEST_F(ChangeRowMenuTest, TheOrderForEachKindOfFile) {
  using V = std::vector<std::string>;
  const V tail = {"", L::WorkbenchAIHistory(), L::WorkbenchBlame(),
                  "", L::WorkbenchCopyPath(),  L::WorkbenchReveal()};
  auto plain = [&](std::string first) {
    V v = {std::move(first), L::WorkbenchDiscard(), L::WorkbenchStashPath()};
    v.insert(v.end(), tail.begin(), tail.end());
    v.push_back(L::WorkbenchOpenExternal());
    return v;
  };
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
  auto run = [&](const std::string& label) {
    auto it =
        std::find_if(menu.begin(), menu.end(), [&](const MenuItem& m) { return m.label == label; });
    ASSERT_NE(it, menu.end()) << label;
    EXPECT_TRUE(it->enabled) << label;
    it->run();
  };
  run(L::WorkbenchCopyPath());
  EXPECT_EQ(host_.copied, std::vector<std::string>{"dir/u.txt"}) << "as listed";
  EXPECT_EQ(app_->toastMsg, L::WorkbenchCopied());
  run(L::WorkbenchReveal());
  EXPECT_EQ(host_.revealed, std::vector<std::string>{"/top/dir/u.txt"});
}

TEST_F(ChangeRowMenuTest, NoMenuOffAFileRow) {
  const int rows = static_cast<int>(app_->gitRows.size());
  ASSERT_FALSE(app_->gitRows[0].file()) << "the first group's header";
  for (int row : {-1, rows, rows + 5, 0}) {
    EXPECT_TRUE(changeRowMenu(*app_, row).empty()) << row;
  }
  app_->gitStatus.reset();
  EXPECT_TRUE(changeRowMenu(*app_, 1).empty()) << "rows left over from a dropped status";
}

TEST(QueueFooter, PerTab) {
  const base::Time now = base::Time::Now();
  const queueFooterView changesRepo{FooterIcon::Cloud, L::StatusFetched(), false, false, true};
  auto with = [](queueFooterView v, auto&& edit) {
    edit(v);
    return v;
  };
  auto outcome = [](std::vector<std::string> failed, std::vector<std::string> skipped) {
    model::BatchOutcome o;
    o.Succeeded = {"ok.txt"};
    o.Failed = std::move(failed);
    o.Skipped = std::move(skipped);
    return o;
  };
  struct Case {
    const char* name;
    int tab;
    bool repo;
    std::function<void(App&)> set;
    queueFooterView want;
  } cases[] = {
      {"files: a search runs",
       0,
       true,
       [](App& a) {
         a.filesSearchLoading = true;
         a.filesQuery = "x";
       },
       {FooterIcon::Folder, L::WorkbenchFilesSearching(), true}},
      {"files: the matches",
       0,
       true,
       [](App& a) {
         a.filesQuery = "x";
         a.filesMatches.resize(2);
         a.filesLoading = true;
       },
       {FooterIcon::Folder, L::WorkbenchFilesMatches(2), false}},
      {"files: a blank search while the tree loads",
       0,
       true,
       [](App& a) {
         a.filesQuery = "  ";
         a.filesLoading = true;
       },
       {FooterIcon::Folder, "", true}},
      {"history",
       2,
       true,
       [](App& a) {
         for (int i = 0; i < 2; ++i) a.gitHistory.push_back({});
         a.gitStatus->Branch = "main";
       },
       {FooterIcon::Branch, "2 · main"}},
      {"branches",
       3,
       true,
       [](App& a) {
         for (int i = 0; i < 8; ++i) {
           model::Branch b;
           b.Remote = i >= 3;
           a.gitBranches.push_back(b);
         }
         a.gitWorktrees.resize(1);
       },
       {FooterIcon::Branch, "3 " + L::WorkbenchLocal() + " · 1 " + L::WorkbenchWorktrees()}},
      {"stashes",
       4,
       true,
       [](App& a) { a.gitStashes.resize(2); },
       {FooterIcon::Folder, "2 " + L::WorkbenchStashes()}},
      {"changes without a repository",
       1,
       false,
       [](App&) {},
       {FooterIcon::Cloud, L::StatusNoRepo(), false, false, false}},
      {"changes before a fetch", 1, true, [](App&) {}, changesRepo},
      {"changes after a fetch", 1, true,
       [&](App& a) { a.lastFetchAt = now.Add(std::chrono::minutes(-5)); },
       with(changesRepo, [](queueFooterView& v) { v.text += " " + L::TimeMinutesAgo("5"); })},
      {"a report with failed paths", 1, true,
       [&](App& a) { a.gitBatchOutcome = outcome({"f.txt"}, {}); },
       with(changesRepo, [](queueFooterView& v) { v.details = true; })},
      {"a report with skipped paths", 1, true,
       [&](App& a) { a.gitBatchOutcome = outcome({}, {"s.txt"}); },
       with(changesRepo, [](queueFooterView& v) { v.details = true; })},
      {"a report that all went well", 1, true, [&](App& a) { a.gitBatchOutcome = outcome({}, {}); },
       changesRepo},
      {"any other tab is the Changes footer", 7, true, [](App&) {}, changesRepo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    auto app = newTestApp(&host);
    if (c.repo) showChanges(*app, {});
    app->selectWorkbenchTab(c.tab);
    c.set(*app);
    EXPECT_EQ(queueFooter(*app, now), c.want);
  }
}

TEST(GitAbsPath, BlankAbsoluteAndRelativePaths) {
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
    auto app = newTestApp(&host);
    showChanges(*app, {});
    app->gitRepo->GitRoot = c.gitRoot;
    EXPECT_EQ(gitAbsPath(*app, c.path), c.want);
  }
}

TEST(ChangesSearch, SelectsTheFirstMatchingFileAndClearingTheFirstOfAll) {
  FakeHost host;
  auto app = newTestApp(&host);
  showChanges(*app, {fileChange("a.txt", false, true), fileChange("b/readme.md", false, true),
                     fileChange("c.txt", false, true)});
  app->setGitSearch("README");
  EXPECT_EQ(app->gitSelectedPath, "b/readme.md");
  ASSERT_GE(app->gitSelected, 0);
  EXPECT_EQ(app->gitRows[static_cast<size_t>(app->gitSelected)].Path, "b/readme.md");
  app->setGitSearch("zzz");
  EXPECT_EQ(app->gitSelected, -1);
  EXPECT_TRUE(app->gitSelectedPath.empty());
  app->setGitSearch("");
  EXPECT_EQ(app->gitSelectedPath, "a.txt");
  EXPECT_EQ(app->gitRows.size(), 4u);
}

TEST(ChangesSearch, ChoosingARowClosesOnlyTheNarrowDrawer) {
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact);
    FakeHost host;
    auto app = newTestApp(&host);
    showChanges(*app, {fileChange("a.txt", false, true), fileChange("b.txt", false, true)});
    app->compactLayout = compact;
    app->queueOpen = true;
    app->chooseGitRow(rowOf(*app, "1:b.txt"));
    EXPECT_EQ(app->gitSelectedPath, "b.txt");
    EXPECT_EQ(app->queueOpen, !compact);
  }
}

TEST(ChangeRowsRevision, EveryRebuildMovesIt) {
  FakeHost host;
  auto app = newTestApp(&host);
  const uint64_t before = app->gitRowsRevision;
  app->syncGitRows();  // without a status
  EXPECT_EQ(app->gitRowsRevision, before + 1);
  showChanges(*app, {fileChange("a.txt", false, true)});
  EXPECT_EQ(app->gitRowsRevision, before + 2);
  app->syncGitRows();  // the same rows again
  EXPECT_EQ(app->gitRowsRevision, before + 3);
}

// Closing and switching over real repositories and the real Git service.
class ChangesRepoTest : public GitAppTest {
 protected:
  ChangesRepoTest() {
    repo_.CommitFile("a.txt", "a\n", "base");
    repo_.Write("a.txt", "changed\n");
    repo_.Write("new.txt", "new\n");
    other_.CommitFile("o.txt", "o\n", "base");
  }

  // Opens the changed repository and chooses its rows.
  void openChanged() {
    open(repo_.Root());
    ASSERT_TRUE(app_->gitStatus);
    ASSERT_EQ(app_->gitStatus->Changes.size(), 2u);
    ASSERT_FALSE(app_->gitRows.empty());
    app_->setGitChosen({"1:a.txt", "1:new.txt"});
  }

  testing::TempRepo repo_;
  testing::TempRepo other_;
};

TEST_F(ChangesRepoTest, ClosingDropsTheRows) {
  ASSERT_NO_FATAL_FAILURE(openChanged());
  const uint64_t revision = app_->gitRowsRevision;
  app_->closeRepo();
  EXPECT_TRUE(app_->gitRows.empty());
  EXPECT_TRUE(app_->gitChosen.empty());
  EXPECT_GT(app_->gitRowsRevision, revision);
}

TEST_F(ChangesRepoTest, SwitchingKeepsNoRowsOfTheRepositoryLeft) {
  ASSERT_NO_FATAL_FAILURE(openChanged());
  const uint64_t revision = app_->gitRowsRevision;
  app_->openRepo(other_.Root());  // its status waits for the drain
  EXPECT_FALSE(app_->gitStatus);
  EXPECT_TRUE(app_->gitRows.empty());
  EXPECT_TRUE(app_->gitChosen.empty());
  EXPECT_GT(app_->gitRowsRevision, revision);
  EXPECT_EQ(changesBody(*app_), ChangesBody::Loading);
  EXPECT_TRUE(changeRowMenu(*app_, 1).empty());
  host_.Drain();
  EXPECT_EQ(app_->gitRepo->Root, base::EvalSymlinks(other_.Root()).value());
  EXPECT_TRUE(app_->gitRows.empty());

  // Back to the first: its rows come back from its memory.
  open(repo_.Root());
  EXPECT_EQ(app_->gitRows.size(), 3u);
}

}  // namespace
}  // namespace larkspire::views
