// The workbench in the whole window: what crosses into other features or
// the repositories feature's open road: closing and switching repositories
// under the change list, the diff, the status engine and the commit box's
// drafts, the template and the amend prefill; the queue tabs' counts and the
// chips' saves through the settings; discards undone through the recovery
// feature; a binary conflict resolved through the conflicts feature.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "testing/numbered_lines.h"
#include "testing/test_helpers.h"
#include "testing/tree_state.h"
#include "views/conflicts/requests.h"
#include "views/framework/framework_fixture.h"
#include "views/git_app_fixture.h"
#include "views/session/repo_memory.h"
#include "views/test_fakes.h"
#include "views/workbench/changes_fixture.h"
#include "views/workbench/changes_pane.h"
#include "views/workbench/commit_bar.h"
#include "views/workbench/commit_fixture.h"
#include "views/workbench/confirms.h"
#include "views/workbench/conflict_glance.h"
#include "views/workbench/conflict_glance_fixture.h"
#include "views/workbench/diff_body.h"
#include "views/workbench/diff_header.h"
#include "views/workbench/diff_load_fixture.h"
#include "views/workbench/discard_fixture.h"
#include "views/workbench/requests.h"
#include "views/workbench/staging_diff_fixture.h"
#include "views/workbench/status_engine_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;
namespace fs = std::filesystem;
using testing::CountOf;

class DiffLoadWindowTest : public DiffLoadTestOn<GitAppTest> {};

TEST_F(DiffLoadWindowTest, ClosingTheRepositoryDropsTheRowsAndALateLoad) {
  show("b.txt");
  app_->loadGitDiff();  // its completion waits
  app_->closeRepo();
  EXPECT_TRUE(app_->gitDiffRows().empty());
  EXPECT_FALSE(app_->gitDiffLoading);
  host_.Drain();
  EXPECT_TRUE(app_->gitDiff.Hunks.empty());
  EXPECT_TRUE(app_->gitDiffRows().empty());
}

class ConflictGlanceWindowTest : public ConflictGlanceTestOn<GitAppTest> {};

TEST_F(ConflictGlanceWindowTest, TheBodyFollowsTheBlocksUntilTheFileIsResolved) {
  select("f.txt");
  app_->openConflictBlocks("f.txt");
  host_.Drain();
  ASSERT_EQ(app_->conflictBlocks.size(), 2u);
  app_->chooseConflictBlock(app_->conflictBlocks[0], "theirs");
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(conflictBodyView(*app_).title, L::WorkbenchConflictBlocksLeft(1));
  app_->chooseConflictBlock(app_->conflictBlocks[0], "ours");
  host_.Drain();
  ASSERT_TRUE(app_->conflictResolved);
  EXPECT_NE(diffBodyCase(*app_), DiffBodyCase::Conflict);
  EXPECT_TRUE(app_->gitConflict.path.empty());
}

class StageDiffWindowTest : public StageDiffTestOn<GitAppTest> {};

TEST_F(StageDiffWindowTest, ADiffThatCannotBeCheckedAgainstTheFileIsNotCut) {
  repo_.CommitFile("a.txt", "a\nb\nc\n", "base");
  repo_.Write("a.txt",
              "a\n  b\nc\nd\n");  // a whitespace change, then an addition
  open(repo_.Root());

  // Hiding whitespace changes leaves other hunks and lines than the file's
  // diff.
  app_->gitDiffIgnoreWS = true;
  show("a.txt", false);
  app_->gitDiffSelected = rowOf('+', "d");
  size_t tasks = host_.tasks.size();
  app_->stageDiffSelection();
  app_->stageHunk(0);
  EXPECT_EQ(host_.tasks.size(), tasks);
  EXPECT_EQ(app_->errorMsg(), L::WorkbenchStageIgnoreWS());

  // The repository's memory keeps how its diff was loaded: back from another
  // one whose diff shows whitespace, the remembered rows are still refused.
  testing::TempRepo other;
  other.CommitFile("b.txt", "b\n", "base");
  other.Write("b.txt", "B\n");
  open(other.Root());
  app_->gitDiffIgnoreWS = false;
  show("b.txt", false);
  app_->clearError();
  app_->openRepo(repo_.Root());  // shown from the memory; its refresh still waits
  ASSERT_EQ(app_->gitSelectedPath(), "a.txt");
  app_->gitDiffSelected = rowOf('+', "d");
  app_->stageDiffSelection();
  EXPECT_EQ(app_->errorMsg(), L::WorkbenchStageIgnoreWS());
  EXPECT_EQ(CountOf(host_.tasks, "git.stage-line"), 0);
  host_.Drain();

  // Without a fingerprint the diff is reloaded as a stale one.
  app_->clearError();
  show("a.txt", false);
  app_->gitDiff.Fingerprint.clear();
  app_->gitDiffSelected = rowOf('+', "d");
  tasks = host_.tasks.size();
  app_->stageDiffSelection();
  ASSERT_EQ(host_.tasks.size(), tasks + 1);
  EXPECT_EQ(host_.tasks.back(), "git.diff");
  host_.Drain();
  EXPECT_EQ(app_->errorCode(), "git_stale");
  EXPECT_FALSE(app_->gitDiff.Fingerprint.empty());
  EXPECT_EQ(repo_.Git({"diff", "--cached", "--name-only"}), "");
}

class StatusEngineWindowTest : public StatusEngineTestOn<GitAppTest> {};

TEST_F(StatusEngineWindowTest, AReadOfARepositoryNoLongerShownLandsInItsMemory) {
  testing::TempRepo other;
  other.CommitFile("o.txt", "o\n", "base");
  open(repo_.Root());
  repo_.Write("a.txt", "changed\n");
  app_->refreshGit();  // its completion waits
  app_->openRepo(other.Root());
  host_.Drain();
  const std::string id = base::EvalSymlinks(repo_.Root()).value();
  EXPECT_EQ(app_->gitRepo->Root, base::EvalSymlinks(other.Root()).value());
  EXPECT_TRUE(!app_->gitStatus || app_->gitStatus->Changes.empty());
  const RepoRecord& m = app_->repoMemory[id];
  ASSERT_TRUE(m.Status);
  ASSERT_EQ(m.Status->Changes.size(), 1u);
  EXPECT_EQ(m.Status->Changes[0].Path, "a.txt");
  EXPECT_FALSE(m.StatusStale || m.StatusWait);
}

TEST(QueueTabs, LabelsCountsTooltipsAndSelection) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->gitShowUntracked = false;
  showChanges(*app, {fileChange("a.txt", false, true), fileChange("new.txt", false, true, true)});
  for (int i = 0; i < 3; ++i) app->gitHistory.push_back({});
  app->gitStashes.resize(1);
  app->gitHistoryLoaded = app->gitBranchesLoaded = app->gitStashesLoaded = true;
  app->selectWorkbenchTab(WorkbenchTab::History);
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
  EXPECT_FALSE(app->settings().Git.ShowUntracked);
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
    WorkbenchTab tab;
    bool repo;
    std::function<void(App&)> set;
    queueFooterView want;
  } cases[] = {
      {"files: a search runs",
       WorkbenchTab::Files,
       true,
       [](App& a) {
         a.filesSearchLoading = true;
         a.filesQuery = "x";
       },
       {FooterIcon::Folder, L::WorkbenchFilesSearching(), true}},
      {"files: the matches",
       WorkbenchTab::Files,
       true,
       [](App& a) {
         a.filesQuery = "x";
         a.filesMatches.resize(2);
         a.filesLoading = true;
       },
       {FooterIcon::Folder, L::WorkbenchFilesMatches(2), false}},
      {"files: a blank search while the tree loads",
       WorkbenchTab::Files,
       true,
       [](App& a) {
         a.filesQuery = "  ";
         a.filesLoading = true;
       },
       {FooterIcon::Folder, "", true}},
      {"history",
       WorkbenchTab::History,
       true,
       [](App& a) {
         for (int i = 0; i < 2; ++i) a.gitHistory.push_back({});
         a.gitStatus->Branch = "main";
       },
       {FooterIcon::Branch, "2 · main"}},
      {"branches",
       WorkbenchTab::Branches,
       true,
       [](App& a) {
         for (int i = 0; i < 8; ++i) {
           model::Branch b;
           b.Remote = i >= 3;
           a.gitBranches.push_back(b);
         }
         a.gitWorktrees.resize(1);
       },
       {FooterIcon::Branch, "3 " + L::WorkbenchLocal() + " · 1 worktree"}},
      {"stashes",
       WorkbenchTab::Stashes,
       true,
       [](App& a) { a.gitStashes.resize(2); },
       {FooterIcon::Folder, "2 stashes"}},
      {"changes without a repository",
       WorkbenchTab::Changes,
       false,
       [](App&) {},
       {FooterIcon::Cloud, L::StatusNoRepo(), false, false, false}},
      {"changes before a fetch", WorkbenchTab::Changes, true, [](App&) {}, changesRepo},
      {"changes after a fetch", WorkbenchTab::Changes, true,
       [&](App& a) { a.lastFetchAt = now.Add(std::chrono::minutes(-5)); },
       with(changesRepo, [](queueFooterView& v) { v.text += " " + L::TimeMinutesAgo("5"); })},
      {"a report with failed paths", WorkbenchTab::Changes, true,
       [&](App& a) { FrameworkFixture::putBatchOutcome(a, outcome({"f.txt"}, {})); },
       with(changesRepo, [](queueFooterView& v) { v.details = true; })},
      {"a report with skipped paths", WorkbenchTab::Changes, true,
       [&](App& a) { FrameworkFixture::putBatchOutcome(a, outcome({}, {"s.txt"})); },
       with(changesRepo, [](queueFooterView& v) { v.details = true; })},
      {"a report that all went well", WorkbenchTab::Changes, true,
       [&](App& a) { FrameworkFixture::putBatchOutcome(a, outcome({}, {})); }, changesRepo},
      {"any other tab is the Changes footer", static_cast<WorkbenchTab>(7), true, [](App&) {},
       changesRepo},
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

class CommitWindowTest : public CommitTestOn<GitAppTest> {};

// A commit started in one repository finishes after a switch to another:
// the other repository's text and draft stay; the committed message's own
// draft goes, and the commit box is emptied only while it holds that draft.
TEST_F(CommitWindowTest, ASwitchWhileCommittingClearsOnlyTheCommittedDraft) {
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
TEST_F(CommitWindowTest, ADraftTypedWhileASubfolderOpensStaysWithItsRepository) {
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

// The prefill asked in one repository never fills another one's box, from
// a fresh open or from the memory.
TEST_F(CommitWindowTest, AmendPrefillOfASwitchedAwayRepositoryIsDropped) {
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

TEST_F(CommitWindowTest, TheTemplateFillsOnlyABlankMessageOncePerRepository) {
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

class DiscardWindowTest : public DiscardTestOn<GitAppTest> {};

TEST_F(DiscardWindowTest, OneFileIsDiscardedAndItsUndoPutsEveryByteModeAndIndexEntryBack) {
  repo_.CommitFile("a.sh", "#!/bin/sh\necho a\n", "a");
  repo_.CommitFile("b.txt", "b\n", "b");
  repo_.Write("a.sh", "#!/bin/sh\necho changed\n");
  ASSERT_EQ(::chmod(repo_.Path("a.sh").c_str(), 0755), 0);
  repo_.Write("b.txt", "b staged\n");
  repo_.Git({"add", "b.txt"});
  repo_.Write("b.txt", "b staged then edited\n");
  open(repo_.Root());
  const testing::TreeState before = testing::TreeStateOf(repo_);

  for (const std::string path : {"a.sh", "b.txt"}) {
    SCOPED_TRACE(path);
    app_->requests.ask(workbench::DiscardFile{path});
    EXPECT_TRUE(host_.tasks.empty() || host_.tasks.back() != "git.discard")
        << "no Git before accept";
    accept();
    EXPECT_EQ(app_->toastMsg(), L::WorkbenchDiscarded(path));
    EXPECT_EQ(app_->gitLastSnapshot().RepoID, app_->gitRepo->ID);
    EXPECT_NE(testing::TreeStateOf(repo_), before);
    undo();
    EXPECT_EQ(testing::TreeStateOf(repo_), before);
  }
}

TEST_F(DiscardWindowTest, ChosenRowsAndAllUnstagedAreOneBatchUndoneWhole) {
  repo_.CommitFile("a.txt", "a\n", "a");
  repo_.CommitFile("b.txt", "b\n", "b");
  repo_.CommitFile("c.txt", "c\n", "c");
  repo_.Write("a.txt", "a2\n");
  repo_.Write("b.txt", "b2\n");
  repo_.Write("c.txt", "c2\n");
  repo_.Write("new.txt", "untracked\n");
  open(repo_.Root());
  const testing::TreeState before = testing::TreeStateOf(repo_);

  // two chosen rows: the argument of the key is ignored
  std::set<std::string> keys;
  for (const workbenchRow& r : app_->gitRows) {
    if (r.file() && (r.Path == "a.txt" || r.Path == "c.txt")) keys.insert(r.key());
  }
  ASSERT_EQ(keys.size(), 2u);
  app_->setGitChosen(keys);
  app_->requests.ask(workbench::DiscardSelected{});
  ASSERT_TRUE(app_->confirming<workbench::ConfirmDiscard>());
  EXPECT_EQ(app_->confirming<workbench::ConfirmDiscard>()->paths,
            (std::vector<std::string>{"a.txt", "c.txt"}));
  accept();
  EXPECT_TRUE(app_->gitChosen.empty());
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchBatchResult("2", "0", "0"));
  EXPECT_EQ(commitBar(*app_, base::Time::Now()).recovery->text, L::WorkbenchBatchDiscardSaved("2"));
  EXPECT_EQ(repo_.Read("a.txt"), "a\n");
  EXPECT_EQ(repo_.Read("b.txt"), "b2\n");
  undo();
  EXPECT_EQ(testing::TreeStateOf(repo_), before);

  app_->requests.ask(workbench::DiscardUnstaged{});
  EXPECT_TRUE(app_->confirming<workbench::ConfirmDiscardUnstaged>());
  app_->confirmAccept();
  EXPECT_EQ(app_->batchOp(), "discard-unstaged");
  host_.Drain();
  EXPECT_TRUE(app_->batchOp().empty());
  EXPECT_FALSE(fs::exists(repo_.Path("new.txt")));
  EXPECT_EQ(repo_.Read("b.txt"), "b\n");
  undo();
  EXPECT_EQ(testing::TreeStateOf(repo_), before);
}

TEST_F(DiscardWindowTest, HunksLinesAndChosenRowsAreUndoneByteForByte) {
  const std::string work =
      testing::NumberedLines(30, {{2, "two"}, {15, ""}, {16, "line 16\nextra"}, {29, "29!"}});
  repo_.CommitFile("a.txt", testing::NumberedLines(30), "base");
  repo_.Write("a.txt", work);
  open(repo_.Root());
  const testing::TreeState before = testing::TreeStateOf(repo_);

  // a whole hunk from its header button, then a line from the line menu
  show("a.txt");
  app_->discardHunk(0);
  host_.Drain();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchDiscarded("a.txt"));
  EXPECT_EQ(app_->gitLastSnapshot().Action, "discard-hunk");
  undo();
  EXPECT_EQ(testing::TreeStateOf(repo_), before);

  show("a.txt");
  app_->discardLine(1, app_->gitDiffRows()[static_cast<size_t>(rowOf('+', "extra"))].LineIndex);
  host_.Drain();
  EXPECT_EQ(repo_.Read("a.txt"), testing::NumberedLines(30, {{2, "two"}, {15, ""}, {29, "29!"}}));
  undo();
  EXPECT_EQ(testing::TreeStateOf(repo_), before);

  // whole hunk 0 and one line of hunk 2: one lines task, the hunk first
  show("a.txt");
  app_->chooseDiffRows(rowOf('H', "0"), {rowOf('H', "0"), rowOf('-', "line 29")});
  app_->discardDiffSelection();
  EXPECT_EQ(host_.tasks.back(), "git.discard-lines");
  host_.Drain();
  EXPECT_TRUE(app_->gitDiffChosen.empty());
  EXPECT_EQ(repo_.Read("a.txt"),
            testing::NumberedLines(30, {{15, ""}, {16, "line 16\nextra"}, {29, "line 29\n29!"}}));
  undo();
  EXPECT_EQ(testing::TreeStateOf(repo_), before);

  // only headers chosen: the whole-hunk plan
  show("a.txt");
  app_->chooseDiffRows(rowOf('H', "0"), {rowOf('H', "0"), rowOf('H', "2")});
  app_->discardDiffSelection();
  EXPECT_EQ(host_.tasks.back(), "git.discard-plan");
  host_.Drain();
  EXPECT_EQ(repo_.Read("a.txt"), testing::NumberedLines(30, {{15, ""}, {16, "line 16\nextra"}}));
  undo();
  EXPECT_EQ(testing::TreeStateOf(repo_), before);
}

TEST_F(CommitWindowTest, ASuccessEmptiesTheMessageAndItsDraftAndKeepsTheCommit) {
  repo_.Write("b.txt", "b\n");
  repo_.Git({"add", "b.txt"});
  ASSERT_NO_FATAL_FAILURE(openWith(repo_, "  Add b\n\nWith a body.  \n"));
  app_->saveCommitDraft();
  ASSERT_TRUE(app_->commitDrafts.contains(app_->commitDraftKey));
  app_->gitRecentMessageRepo = app_->gitRepo->ID;
  app_->gitAmend = false;
  app_->ShowError("an old failure", "git_hook");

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
  EXPECT_EQ(app_->errorMsg(), "");
  EXPECT_EQ(app_->lastCommit().Hash, trimmed(repo_.Head()));
  EXPECT_EQ(app_->lastCommit().Files, 1);
  EXPECT_FALSE(app_->lastCommitAt().IsZero());
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchCommitDone(1, app_->lastCommit().Short));
  // The status was read again: nothing left staged.
  ASSERT_TRUE(app_->gitStatus);
  EXPECT_EQ(app_->gitStatus->Staged, 0);
  // The hint shows for this repository, and the clean tree names the commit.
  EXPECT_TRUE(commitBar(*app_, base::Time::Now()).commitHint);
  EXPECT_EQ(cleanTreeHint(*app_), L::WorkbenchEmptyTreeHint(app_->lastCommit().Short));
}

// A commit a hook refused: the banner names the hook and quotes the first
// lines the hook printed, each marked as the hook's, cut short and with its
// secrets masked; reading the Git output leaves the banner with its retry
// and its skip.
TEST_F(CommitWindowTest, AHookRefusalQuotesTheHookAndOutlivesTheGitOutput) {
  const std::string token = "GITHUB_TOKEN=ghp_0123456789abcdefghijklmnopqrstuvwxyz";
  std::string script =
      "#!/bin/sh\necho '" + std::string(300, 'x') + "'\necho\necho '" + token + "'\n";
  for (int i = 1; i <= 9; ++i) script += "echo 'line " + std::to_string(i) + "' >&2\n";
  script += "exit 1\n";
  repo_.Write(".git/hooks/pre-commit", script);
  ASSERT_EQ(::chmod(repo_.Path(".git/hooks/pre-commit").c_str(), 0755), 0);
  repo_.Write("b.txt", "b\n");
  repo_.Git({"add", "b.txt"});
  ASSERT_NO_FATAL_FAILURE(openWith(repo_, "Add b"));
  app_->commit();
  drain();
  ASSERT_EQ(app_->errorCode(), "git_hook");
  std::string want = L::ErrorsGitHookNamed("pre-commit") + "\n│ " + std::string(200, 'x') + "…" +
                     "\n│ GITHUB_TOKEN=***";
  for (int i = 1; i <= 4; ++i) want += "\n│ line " + std::to_string(i);
  want += "\n│ …";
  EXPECT_EQ(app_->errorMsg(), want);
  EXPECT_EQ(app_->errorMsg().find("ghp_"), std::string::npos);
  EXPECT_EQ(commitCount(repo_), 1);

  app_->pressBannerAction(kGitOutputAction);
  drain();
  EXPECT_TRUE(app_->outputOpen);
  EXPECT_EQ(app_->errorMsg(), want);
  std::vector<BannerAction> shown;
  for (const BannerButton& b : app_->errorBannerButtons()) shown.push_back(b.Action);
  EXPECT_EQ(shown, (std::vector<BannerAction>{kGitOutputAction, kHookRetryAction, kHookSkipAction,
                                              kTerminalAction, kCloseAction}));
}

TEST_F(CommitWindowTest, AFailureKeepsMessageOptionsAndDraft) {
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
  EXPECT_EQ(app_->errorCode(), "git_identity");
  EXPECT_EQ(app_->errorMsg(), L::ErrorsGitIdentity());
  EXPECT_EQ(app_->gitCommitMessage, "Change a");
  EXPECT_TRUE(app_->gitSignoff);
  EXPECT_EQ(app_->commitDrafts[app_->commitDraftKey], "Change a");
  EXPECT_FALSE(app_->gitCommitBusy);
  EXPECT_TRUE(app_->lastCommitAt().IsZero());
  // The index was left as it was.
  EXPECT_EQ(trimmed(repo.Git({"diff", "--cached", "--name-only"})), "");
}

TEST_F(ConflictGlanceWindowTest, ABinaryConflictResolvesByASide) {
  select("b.bin");
  ASSERT_TRUE(app_->conflictBinary("b.bin"));
  app_->requests.ask(conflicts::Resolve{"b.bin", conflicts::ResolveSide::Theirs});
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(repo_.Read("b.bin"), kBinTheirs);
  EXPECT_TRUE(repo_.Git({"ls-files", "-u", "--", "b.bin"}).empty());
  EXPECT_FALSE(app_->conflictBinary("b.bin"));
}

}  // namespace
}  // namespace larkspire::views
