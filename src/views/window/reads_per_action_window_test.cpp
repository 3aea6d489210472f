// The git processes one user action starts in the shown window, offscreen,
// over the real Git service with its watcher running, every git process
// logged through a wrapper: what the window's widgets ask for on top of the
// record counts too. Each action reads what the screens shown need, once;
// a screen not shown reads nothing until it shows, and then reads what
// changed meanwhile.

#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/strings.h"
#include "service/core/shown_diff.h"
#include "service/core/watch.h"
#include "service/service_fixture.h"
#include "testing/git_command_log.h"
#include "testing/scoped_env.h"
#include "views/framework/reads_count_fixture.h"
#include "views/window/repo_window_fixture.h"
#include "views/workbench/commit_fixture.h"
#include "views/workbench/diff_body.h"

namespace larkspire::views {
namespace {

namespace fs = std::filesystem;

// The diffs of notes.txt shown in the viewer among lines.
size_t shownDiffsOfNotes(const std::vector<std::string>& lines) {
  return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.starts_with("diff --no-color") && l.ends_with(" -- notes.txt");
  });
}
// A command line's first two words, an option's value left off ("log
// --format"), sorted: what ran, whatever the hashes and paths.
std::vector<std::string> commandHeads(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    const size_t first = l.find(' ');
    const size_t second = first == l.npos ? l.npos : l.find_first_of(" =", first + 1);
    out.push_back(l.substr(0, second));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// What the reads of each screen are, by the heads of their commands.
const std::vector<std::string> kStatus = {"status --porcelain"};
const std::vector<std::string> kCounts = {"diff --numstat"};
const std::vector<std::string> kShownDiff = {"diff --no-color"};
const std::vector<std::string> kHistoryList = {"log --format"};
// An unsigned commit's metadata and patch: no signature to check.
const std::vector<std::string> kCommitDetail = {"show -s", "show --format"};
// The branches, and the upstream's counts of main.
const std::vector<std::string> kBranchList = {"for-each-ref --format", "rev-list --left-right"};
// The selected branch's recent commits and its count.
const std::vector<std::string> kBranchDetail = {"log --format", "rev-list --count"};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class WindowReadsPerActionTest : public RepoWindowTest {
 protected:
  WindowReadsPerActionTest() : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()) {
    // notes.txt has two added lines, written well before the window opens.
    repo.CommitFile("notes.txt", "alpha\nbeta\n", "notes");
    seedBranchesAndRemote(repo, remote_);
    repo.Write("notes.txt", "alpha\nbeta\ngamma\ndelta\n");
    const std::string notes = repo.Path("notes.txt");
    fs::last_write_time(notes, fs::last_write_time(notes) - std::chrono::seconds(10));
    repo.Git({"update-index", "-q", "--refresh"});
  }

  // Shows the window with tab shown and opens the repository in it.
  void open(WorkbenchTab tab) {
    RepoWindowSetup setup;
    setup.services.Git = svc_.git;
    ASSERT_NO_FATAL_FAILURE(showWindow(std::move(setup)));
    app->selectWorkbenchTab(tab);
    app->openRepo(repo.Root());
    settle();
    ASSERT_TRUE(app->repoReady());
  }

  // The action's work has run: the watcher reads its writes, then the
  // completions, the widgets and everything the watcher tells run, until
  // nothing more comes. The window draws after each completion, and what
  // the diff body shows then is noted.
  void settle(uint64_t treeEvents = 0) {
    readAllEvents(svc_.repos(), *shown_, treeEvents, false);
    for (int round = 0; round < 10; ++round) {
      drawEach();
      QTest::qWait(20);
      drawEach();
      readAllEvents(svc_.repos(), *shown_, treeEvents, true);
      if (host.Posted() == 0) return;
    }
    FAIL() << "the window kept being told of changes";
  }

  void drawEach() {
    do {
      QApplication::processEvents();
      view->sync();
      if (app->repoReady() && diffBodyCase(*app) == DiffBodyCase::Loading) ++loadingFrames_;
    } while (host.RunOne());
  }

  // The commands logged since from: none twice, at most most of them.
  std::vector<std::string> expectEachReadOnce(size_t from, size_t most) {
    const auto ran = log_.since(from);
    EXPECT_EQ(repeatedLines(ran), std::vector<std::string>{}) << joinedLines(ran);
    EXPECT_LE(ran.size(), most) << joinedLines(ran);
    return ran;
  }

  // The commands logged since from are want (each a command's first two
  // words, in any order), none twice.
  std::vector<std::string> expectReads(size_t from, std::vector<std::string> want) {
    const auto ran = log_.since(from);
    EXPECT_EQ(repeatedLines(ran), std::vector<std::string>{}) << joinedLines(ran);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(commandHeads(ran), want) << joinedLines(ran);
    return ran;
  }

  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  testing::GitCommandLog log_;
  testing::TempRepo remote_{true};
  service::TestService svc_ = service::NewTestService(nullptr, nullptr, {});
  int loadingFrames_ = 0;
  const testing::TempRepo* shown_ = &repo;  // the repository the window shows
};

// One screen shown as the action runs, and the heads of the commands the
// action reads there.
struct ShownReads {
  const char* name;
  WorkbenchTab tab;
  std::vector<std::string> reads;
};

class WindowReadsOnTabTest : public WindowReadsPerActionTest,
                             public ::testing::WithParamInterface<ShownReads> {};

std::string caseName(const ::testing::TestParamInfo<ShownReads>& info) {
  return info.param.name;
}

// What every open reads: finding the repository (4), the status, the
// settings (the identity and the commit box's template, one read), the
// stashes, remotes and worktrees, and the commit box's recent messages.
const std::vector<std::string> kOpen = {"rev-parse --absolute-git-dir",
                                        "symbolic-ref --short",
                                        "config --type",
                                        "for-each-ref --format",
                                        "status --porcelain",
                                        "config --list",
                                        "stash list",
                                        "remote -v",
                                        "worktree list",
                                        "log -n12"};

// The open on each tab: what every open reads and what the tab shown draws;
// the other tabs' lists wait until they show.
class StartTest : public WindowReadsOnTabTest {};
TEST_P(StartTest, ReadsWhatTheTabShows) {
  const size_t from = log_.count();
  open(GetParam().tab);
  expectReads(from, joined({kOpen, GetParam().reads}));
}
INSTANTIATE_TEST_SUITE_P(
    WindowReadsPerAction, StartTest,
    ::testing::Values(ShownReads{"Files", WorkbenchTab::Files, {}},
                      ShownReads{"Changes", WorkbenchTab::Changes, joined({kCounts, kShownDiff})},
                      ShownReads{"History", WorkbenchTab::History,
                                 joined({kHistoryList, kCommitDetail, kBranchList})},
                      ShownReads{"Branches", WorkbenchTab::Branches,
                                 joined({kBranchList, kBranchDetail})},
                      ShownReads{"Stashes", WorkbenchTab::Stashes, {}}),
    caseName);

// The open on History, then the Changes tab shown: its line counts and the
// diff of the selected change, read as it shows.
TEST_F(WindowReadsPerActionTest, StartReadsEachOnce) {
  const size_t from = log_.count();
  open(WorkbenchTab::History);
  const auto ran = expectEachReadOnce(from, 20);
  EXPECT_EQ(historyWalks(ran), 1u) << joinedLines(ran);
  EXPECT_EQ(shownDiffsOfNotes(ran), 0u) << joinedLines(ran);
  const size_t shown = log_.count();
  app->showWorkbenchTab(WorkbenchTab::Changes);
  settle();
  expectReads(shown, joined({kCounts, kShownDiff}));
  EXPECT_EQ(shownDiffsOfNotes(log_.since(shown)), 1u);
  EXPECT_EQ(app->gitDiff.Hunks.size(), 1u);
  ASSERT_EQ(app->gitStatus->Changes.size(), 1u);
  EXPECT_EQ(app->gitStatus->Changes[0].Additions, 2) << "the counts read as the tab showed";
}

// A switch reads the status and what the tab shown draws; History and the
// branch list, hidden on the Changes tab, wait. On History the commit
// selected stays selected: main's tip is in the list of other too.
class SwitchTest : public WindowReadsOnTabTest {};
TEST_P(SwitchTest, ReadsOnlyWhatIsShown) {
  open(GetParam().tab);
  const size_t from = log_.count();
  const uint64_t tree = treeEventsRead(svc_.repos());
  app->switchBranch("other");
  settle(tree + 1);
  ASSERT_EQ(app->gitStatus->Branch, "other");
  expectReads(from, joined({{"switch --end-of-options"}, kStatus, GetParam().reads}));
}
INSTANTIATE_TEST_SUITE_P(WindowReadsPerAction, SwitchTest,
                         ::testing::Values(ShownReads{"Changes", WorkbenchTab::Changes,
                                                      joined({kCounts, kShownDiff})},
                                           ShownReads{"History", WorkbenchTab::History,
                                                      joined({kHistoryList, kBranchList})}),
                         caseName);

// History hidden during a switch shows the new branch's commits when it
// shows, and the branch list marks the new current branch.
TEST_F(WindowReadsPerActionTest, HiddenScreensReadTheSwitchAsTheyShow) {
  open(WorkbenchTab::Changes);
  const uint64_t tree = treeEventsRead(svc_.repos());
  app->switchBranch("other");
  settle(tree + 1);
  ASSERT_EQ(app->gitStatus->Branch, "other");
  const size_t shown = log_.count();
  app->showWorkbenchTab(WorkbenchTab::History);
  settle();
  expectReads(shown, joined({kHistoryList, kCommitDetail, kBranchList}));
  ASSERT_FALSE(app->gitHistory.empty());
  EXPECT_EQ(app->gitHistory[0].hash(), base::TrimSpace(repo.Git({"rev-parse", "other"})));
  const model::Branch* current = nullptr;
  for (const model::Branch& b : app->gitBranches) {
    if (b.Current) current = &b;
  }
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->Name, "other");
  // Shown again, nothing changed: nothing is read.
  const size_t again = log_.count();
  app->showWorkbenchTab(WorkbenchTab::Changes);
  settle();
  app->showWorkbenchTab(WorkbenchTab::History);
  settle();
  expectReads(again, {});
}

// The fetch reads once what it changed, also when the watcher reports the
// first remote's refs while the second, slow to answer, still fetches.
TEST_F(WindowReadsPerActionTest, FetchReadsEachOnce) {
  const std::string wait =
      std::to_string(3 * std::chrono::milliseconds(service::kRepoWatchDebounce).count() / 1000.0);
  repo.Git({"remote", "add", "slow", remote_.Root()});
  repo.Git({"config", "remote.slow.uploadpack", "sleep " + wait + "; git-upload-pack"});
  repo.Git({"fetch", "-q", "slow"});
  open(WorkbenchTab::History);
  const size_t from = log_.count();
  app->syncFetch();
  settle();
  ASSERT_EQ(app->gitStatus->Behind, 1);
  // The remotes and the fetch, then the status, the History list and the
  // branch list.
  expectReads(from, joined({{"remote -v", "fetch --prune"}, kStatus, kHistoryList, kBranchList}));
}

// A commit of the staged file: the staged paths counted, the commit, the
// new commit read once, then the status; the settings it needs are those
// read at the open, and the recent messages take the new one without a
// reread.
TEST_F(WindowReadsPerActionTest, CommitReadsEachOnce) {
  identity(repo);
  repo.Git({"add", "notes.txt"});
  open(WorkbenchTab::Changes);
  const size_t from = log_.count();
  app->gitCommitMessage = "Add gamma and delta";
  app->commit();
  settle();
  EXPECT_TRUE(app->errorMsg().empty()) << app->errorMsg();
  ASSERT_EQ(base::TrimSpace(repo.Git({"log", "-1", "--format=%s"})), "Add gamma and delta");
  expectReads(from, {"diff --cached", "commit -F", "log -1", "status --porcelain"});
  ASSERT_FALSE(app->gitRecentMessages.empty());
  EXPECT_EQ(app->gitRecentMessages[0], "Add gamma and delta");
}

// Back on a repository already open, nothing changed meanwhile: its status
// and its stash list, empty and so read again; none of its settings, nor the
// commit bar's recent messages.
TEST_F(WindowReadsPerActionTest, ReturnToAnOpenRepositoryRereadsNoSetting) {
  testing::TempRepo other;
  other.CommitFile("b.txt", "b\n", "first");
  other.Write(kGitProbe, "");
  open(WorkbenchTab::History);
  shown_ = &other;
  app->openRepo(other.Root());
  settle();
  shown_ = &repo;
  const size_t from = log_.count();
  app->openRepo(repo.Root());
  settle();
  ASSERT_EQ(app->gitRepo->Root, repo.Root());
  expectReads(from, {"status --porcelain", "stash list"});
}

// A commit that ends while another repository is shown: the recent
// messages kept for the way back miss it and are read again there.
TEST_F(WindowReadsPerActionTest, ACommitEndingElsewhereHasItsMessagesReadOnTheWayBack) {
  testing::TempRepo other;
  other.CommitFile("b.txt", "b\n", "first");
  other.Write(kGitProbe, "");
  identity(repo);
  repo.Git({"add", "notes.txt"});
  open(WorkbenchTab::Changes);
  ASSERT_FALSE(app->gitRecentMessages.empty());
  app->gitCommitMessage = "Made before the switch";
  app->commit();
  shown_ = &other;
  app->openRepo(other.Root());
  settle();
  ASSERT_EQ(base::TrimSpace(repo.Git({"log", "-1", "--format=%s"})), "Made before the switch");
  shown_ = &repo;
  const size_t from = log_.count();
  app->openRepo(repo.Root());
  settle();
  EXPECT_EQ(linesOf(log_.since(from), "log"), 1u) << joinedLines(log_.since(from));
  ASSERT_FALSE(app->gitRecentMessages.empty());
  EXPECT_EQ(app->gitRecentMessages[0], "Made before the switch");
}

// The detail of another commit chosen in History: its metadata and its
// patch; an unsigned commit needs no signature check.
TEST_F(WindowReadsPerActionTest, CommitDetailReadsOnlyTheCommit) {
  open(WorkbenchTab::History);
  ASSERT_GE(app->gitHistory.size(), 2u);
  const size_t from = log_.count();
  app->chooseHistoryRow(1);
  settle();
  EXPECT_EQ(app->gitCommitDetail.Hash, app->gitHistory[1].hash());
  EXPECT_EQ(app->gitCommitSignature.Status, model::signature_status::None);
  expectReads(from, kCommitDetail);
}

// The branch menu lists the branches read for it once; opened again, or
// over a list a shown screen read, it reads nothing.
class BranchMenuTest : public WindowReadsOnTabTest {};
TEST_P(BranchMenuTest, ReadsTheListOnce) {
  open(GetParam().tab);
  const size_t from = log_.count();
  app->toggleBranchPopover();
  settle();
  expectReads(from, GetParam().reads);
  EXPECT_FALSE(app->gitBranches.empty());
  const size_t again = log_.count();
  app->toggleBranchPopover();
  app->toggleBranchPopover();
  settle();
  expectReads(again, {});
}
INSTANTIATE_TEST_SUITE_P(WindowReadsPerAction, BranchMenuTest,
                         ::testing::Values(ShownReads{"Changes", WorkbenchTab::Changes,
                                                      kBranchList},
                                           ShownReads{"History", WorkbenchTab::History, {}}),
                         caseName);

// One staging action from the key or button that starts it, the diff of
// notes.txt shown on the side given: the write and what it changed read once
// each, the diff never blanked to a spinner, and the file shown afterwards on
// the side it is on, with what that side holds.
struct StageRoad {
  const char* name;
  bool stagedFirst;  // notes.txt staged before the window opens, its staged side shown
  std::function<void(App&)> act;
  std::vector<std::string> reads;  // the heads of the commands it runs
  bool shownStaged;                // the side shown afterwards
  std::vector<std::string> shownLines;
};

class StageRoadTest : public WindowReadsPerActionTest,
                      public ::testing::WithParamInterface<StageRoad> {};

std::string roadName(const ::testing::TestParamInfo<StageRoad>& info) {
  return info.param.name;
}

// The unified rows: the header, alpha, beta, gamma, delta.
constexpr int kGammaRow = 3;

TEST_P(StageRoadTest, ReadsWhatChangedOnceAndKeepsTheDiffShown) {
  const StageRoad& road = GetParam();
  if (road.stagedFirst) repo.Git({"add", "notes.txt"});
  open(WorkbenchTab::Changes);
  ASSERT_EQ(app->gitSelectedPath(), "notes.txt");
  ASSERT_EQ(app->gitDiffStaged, road.stagedFirst);
  ASSERT_EQ(app->gitDiff.Hunks.size(), 1u);
  const size_t from = log_.count();
  loadingFrames_ = 0;
  road.act(*app);
  settle();
  EXPECT_TRUE(app->errorMsg().empty()) << app->errorMsg();
  const auto ran = log_.since(from);
  std::vector<std::string> want = road.reads;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(repeatedLines(ran), std::vector<std::string>{}) << joinedLines(ran);
  EXPECT_EQ(commandHeads(ran), want) << joinedLines(ran);
  // No command of the road, the reads after the write above all, may take
  // the user's index lock for its own refresh.
  EXPECT_EQ(log_.takingOptionalLocks(from), std::vector<std::string>{});
  EXPECT_EQ(loadingFrames_, 0) << "the diff blanked to a spinner";
  EXPECT_EQ(app->gitSelectedPath(), "notes.txt");
  EXPECT_EQ(app->gitDiffStaged, road.shownStaged);
  EXPECT_EQ(app->gitDiffShownStaged, road.shownStaged);
  ASSERT_EQ(app->gitDiff.Hunks.size(), 1u);
  std::vector<std::string> lines;
  for (const model::DiffLineView l : app->gitDiff.Hunks[0].Lines) {
    lines.push_back(std::string(1, static_cast<char>(l.Kind)) + std::string(l.Text));
  }
  EXPECT_EQ(lines, road.shownLines);
}

const std::vector<std::string> kBothAdded = {" alpha", " beta", "+gamma", "+delta"};
const std::vector<std::string> kApply = {"apply --cached"};
const std::vector<std::string> kStagedDiff = {"diff --no-color"};
const std::vector<std::string> kStagedCounts = {"diff --raw"};

INSTANTIATE_TEST_SUITE_P(
    WindowReadsPerAction, StageRoadTest,
    ::testing::Values(
        // The diff of the rest and the file's staged counts are worked out
        // from the line staged: no read but the status.
        StageRoad{"Line",
                  false,
                  [](App& a) {
                    a.chooseDiffRows(kGammaRow, {});
                    a.stageDiffSelection();
                  },
                  joined({kApply, kStatus}),
                  false,
                  {" alpha", " beta", " gamma", "+delta"}},
        // The whole hunk is the whole file: it moves, and its staged diff is
        // read beside the status; its staged counts are worked out.
        StageRoad{"Hunk", false,
                  [](App& a) {
                    a.chooseDiffRows(0, {});
                    a.stageDiffSelection();
                  },
                  joined({kApply, kStatus, kStagedDiff}), true, kBothAdded},
        // The file's staged counts are its work-tree diff's, shown before.
        StageRoad{"File", false, [](App& a) { a.stageSelected(); },
                  joined({{"add -A"}, kStatus, kStagedDiff}), true, kBothAdded},
        // The rename's source comes from the list; the staged diff shown
        // is the work tree's now; its counts are the statistics pass's.
        StageRoad{"UnstageFile", true, [](App& a) { a.stageSelected(); },
                  joined({{"restore --staged"}, kStatus, kCounts}), false, kBothAdded},
        // The staged diff shown is cut, the file's bytes are the index's:
        // the apply, then what it changed on the side shown.
        StageRoad{"UnstageLine",
                  true,
                  [](App& a) {
                    a.chooseDiffRows(kGammaRow, {});
                    a.stageDiffSelection();
                  },
                  joined({kApply, kStagedCounts, kStatus, kStagedDiff}),
                  true,
                  {" alpha", " beta", "+delta"}},
        // The whole hunk is the whole file: the staged diff shown is now the
        // work tree's.
        StageRoad{"UnstageHunk", true,
                  [](App& a) {
                    a.chooseDiffRows(0, {});
                    a.stageDiffSelection();
                  },
                  joined({kApply, kStatus, kCounts}), false, kBothAdded},
        // The batch picks its paths from the list's status; the shown
        // file's staged counts are its work-tree diff's.
        StageRoad{"StageAll", false, [](App& a) { a.stageAllChanges(); },
                  joined({{"add -A"}, kStatus, kStagedDiff}), true, kBothAdded},
        StageRoad{"UnstageAll", true, [](App& a) { a.unstageAllChanges(); },
                  joined({{"restore --staged"}, kStatus, kCounts}), false, kBothAdded}),
    roadName);

}  // namespace
}  // namespace larkspire::views
