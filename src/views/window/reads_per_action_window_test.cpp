// The git processes one user action starts in the shown window, offscreen,
// over the real Git service with its watcher running, every git process
// logged through a wrapper: what the window's widgets ask for on top of the
// record counts too. Each action reads what the screens shown need, once;
// a screen not shown reads nothing until it shows.

#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "service/core/shown_diff.h"
#include "service/service_fixture.h"
#include "testing/git_command_log.h"
#include "testing/scoped_env.h"
#include "views/framework/reads_count_fixture.h"
#include "views/window/repo_window_fixture.h"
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
    readAllEvents(svc_.repos(), repo, treeEvents, false);
    for (int round = 0; round < 10; ++round) {
      drawEach();
      QTest::qWait(20);
      drawEach();
      readAllEvents(svc_.repos(), repo, treeEvents, true);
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

  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  testing::GitCommandLog log_;
  testing::TempRepo remote_{true};
  service::TestService svc_ = service::NewTestService(nullptr, nullptr, {});
  int loadingFrames_ = 0;
};

// The open on History: finding the repository (4), the status and its line
// counts, the History list, the identity (2), the branches and the
// upstream's counts, the stashes, remotes and worktrees, the first commit's
// detail (4) and the commit box's template and recent messages; the diff of
// the selected change waits for the Changes tab.
TEST_F(WindowReadsPerActionTest, StartReadsEachOnce) {
  const size_t from = log_.count();
  open(WorkbenchTab::History);
  const auto ran = expectEachReadOnce(from, 20);
  EXPECT_EQ(historyWalks(ran), 1u) << joinedLines(ran);
  EXPECT_EQ(shownDiffsOfNotes(ran), 0u) << joinedLines(ran);
  const size_t shown = log_.count();
  app->showWorkbenchTab(WorkbenchTab::Changes);
  settle();
  EXPECT_EQ(log_.since(shown),
            std::vector<std::string>{"diff --no-color --no-ext-diff --no-textconv "
                                     "--submodule=short --unified=3 -- notes.txt"});
  EXPECT_EQ(app->gitDiff.Hunks.size(), 1u);
}

// A switch on the Changes tab: the switch, the status and its line counts,
// the branches and the upstream's counts, the diff shown; nothing of
// History, hidden, until it shows.
TEST_F(WindowReadsPerActionTest, SwitchReadsOnlyWhatIsShown) {
  open(WorkbenchTab::Changes);
  const size_t from = log_.count();
  const uint64_t tree = treeEventsRead(svc_.repos());
  app->switchBranch("other");
  settle(tree + 1);
  ASSERT_EQ(app->gitStatus->Branch, "other");
  const auto ran = expectEachReadOnce(from, 6);
  EXPECT_EQ(historyWalks(ran), 0u) << joinedLines(ran);
  EXPECT_EQ(linesOf(ran, "show"), 0u) << "no commit detail" << joinedLines(ran);
  // Shown again, History reads its list once.
  const size_t shown = log_.count();
  app->showWorkbenchTab(WorkbenchTab::History);
  settle();
  EXPECT_EQ(historyWalks(log_.since(shown)), 1u) << joinedLines(log_.since(shown));
}

TEST_F(WindowReadsPerActionTest, FetchReadsEachOnce) {
  open(WorkbenchTab::History);
  const size_t from = log_.count();
  app->syncFetch();
  settle();
  ASSERT_EQ(app->gitStatus->Behind, 1);
  // The remotes and the fetch, then the status and its line counts, the
  // History list, the branches and the upstream's counts.
  const auto ran = expectEachReadOnce(from, 7);
  EXPECT_EQ(historyWalks(ran), 1u) << joinedLines(ran);
  EXPECT_EQ(shownDiffsOfNotes(ran), 0u) << joinedLines(ran);
}

// One added line staged from the diff shown: the apply, the status, the
// staged counts of the file and the diff of its rest, once each; the diff
// stays on screen until its rest is shown.
TEST_F(WindowReadsPerActionTest, StageALineReadsOnlyWhatItShows) {
  // The user looks at the diff a moment: the file's times are settled, and
  // the stage cuts the diff shown.
  std::this_thread::sleep_for(service::kDiffSourcesSettle);
  open(WorkbenchTab::Changes);
  ASSERT_EQ(app->gitSelectedPath, "notes.txt");
  ASSERT_EQ(app->gitDiff.Hunks.size(), 1u);
  const size_t from = log_.count();
  loadingFrames_ = 0;
  app->stageLine(0, 2);  // gamma
  settle();
  EXPECT_EQ(repo.Git({"cat-file", "blob", ":0:notes.txt"}), "alpha\nbeta\ngamma\n");
  EXPECT_TRUE(app->errorMsg.empty()) << app->errorMsg;
  const auto ran = expectEachReadOnce(from, 4);
  EXPECT_EQ(linesOf(ran, "apply"), 1u) << joinedLines(ran);
  EXPECT_EQ(linesOf(ran, "diff"), 2u) << "the counts and the rest" << joinedLines(ran);
  EXPECT_EQ(loadingFrames_, 0) << "the diff blanked to a spinner";
  ASSERT_EQ(app->gitDiff.Hunks.size(), 1u);
  EXPECT_EQ(app->gitDiff.Hunks[0].Lines.back().Text, "delta");
}

}  // namespace
}  // namespace larkspire::views
