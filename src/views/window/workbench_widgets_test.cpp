// The workbench in a real window, offscreen: the change list follows a real
// repository changed behind the program's back, the narrow window's drawer
// closes on a click, and each tab's search row filters the list its feature
// owns.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QTest>
#include <fstream>

#include "service/core/watch.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/temp_repo.h"
#include "views/kit/keyed_list_model.h"
#include "views/kit/kit.h"
#include "views/kit/qt_app_fixture.h"
#include "views/request_watch_fixture.h"
#include "views/test_fakes.h"
#include "views/window/window_view.h"
#include "views/workbench/changes_pane.h"
#include "views/workbench/widgets/change_list.h"
#include "views/workbench/widgets/queue_card.h"
#include "views/workbench/widgets/queue_parts.h"
#include "views/workbench/widgets/workbench_main.h"
#include "views/workbench/widgets/workbench_widgets_fixture.h"

namespace larkspire::views {
namespace {

class WorkbenchWidgetsTest : public WorkbenchWidgetsOn<WorkbenchShownOn<WholeWindow, WindowView>> {
 protected:
  // Shows the window over services with repo open on the Changes tab.
  void openChanges(service::Services services, const testing::TempRepo& repo) {
    ASSERT_NO_FATAL_FAILURE(open(std::move(services)));
    app->openRepo(repo.Root());
    pump();
    app->showWorkbenchTab(WorkbenchTab::Changes);
    pump();
    ASSERT_TRUE(app->gitStatus);
  }
};

TEST_F(WorkbenchWidgetsTest, TheListFollowsARepositoryChangedBehindTheProgramsBack) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "first");
  service::Services services;
  services.Git = service::Git::NewGit(nullptr, nullptr, {});
  ASSERT_NO_FATAL_FAILURE(openChanges(services, repo));
  EXPECT_EQ(app->gitStatus->Changes.size(), 0u);
  EXPECT_EQ(workbench()->queueCard()->changesBodyIndex(), static_cast<int>(ChangesBody::Clean));

  // Another program writes into the work tree.
  std::ofstream(repo.Root() + "/new file.txt") << "hello\n";
  std::ofstream(repo.Root() + "/a.txt", std::ios::app) << "more\n";
  QDeadlineTimer deadline(20000);
  while (!deadline.hasExpired() && list()->model()->rowCount() < 3) {
    QTest::qWait(50);
    pump();
  }
  ASSERT_EQ(list()->model()->rowCount(), 3) << "the watcher's change never reached the list";
  std::vector<std::string> paths;
  for (int i = 0; i < list()->model()->rowCount(); ++i) {
    paths.push_back(list()->model()->index(i, 0).data(kit::KeyRole).toString().toStdString());
  }
  EXPECT_NE(std::find_if(
                paths.begin(), paths.end(),
                [](const std::string& k) { return k.find("new file.txt") != std::string::npos; }),
            paths.end());
  EXPECT_EQ(workbench()->queueCard()->changesBodyIndex(), static_cast<int>(ChangesBody::Rows));
  EXPECT_EQ(workbench()->queueCard()->tab(1)->view().count, 2);
}

TEST_F(WorkbenchWidgetsTest, ABurstOfOutsideChangesGivesAFewStatusReadsNotOnePerFile) {
  testing::TempRepo repo;
  // A tracked file in a folder of its own: rewritten unchanged after the
  // burst, it marks the end of the burst in the watcher's folder hints.
  repo.Write("mark/keep.txt", "k\n");
  repo.CommitFile("a.txt", "a\n", "first");
  service::TestService svc = service::NewTestService(nullptr, nullptr, {});
  service::Services services;
  services.Git = svc.git;
  ASSERT_NO_FATAL_FAILURE(openChanges(services, repo));
  ASSERT_TRUE(svc.repos().settledWatch()) << "the shown repository is not watched";

  // A build writes 2,000 files into the work tree.
  const size_t before = host.tasks.size();
  for (int i = 0; i < 2000; ++i) {
    std::ofstream(repo.Root() + "/out" + std::to_string(i) + ".o") << i;
  }
  repo.Write("mark/keep.txt", "k\n");

  // Once the watcher has read the marker's hint, it has read every event
  // before it; once nothing is due or under way, every read the burst asks
  // for has been handed to the window, and draining runs them.
  QDeadlineTimer deadline(30000);
  for (;;) {
    const auto watch = svc.repos().settledWatch();
    ASSERT_TRUE(watch) << "the watcher stopped";
    const service::repoWatchProgress p = watch->progress();
    if (p.worktree.lastPath == "mark" && !p.busy) break;
    ASSERT_FALSE(deadline.hasExpired())
        << "the watcher never read the marker (last " << p.worktree.lastPath << ", "
        << p.worktree.events << " events)";
    QTest::qWait(20);
  }
  pump();
  ASSERT_EQ(list()->model()->rowCount(), 2001);
  const auto reads = std::count(host.tasks.begin() + static_cast<std::ptrdiff_t>(before),
                                host.tasks.end(), std::string("git.status"));
  // One or two; a third only when the machine paused the writer for longer
  // than the watcher's quiet time.
  EXPECT_GE(reads, 1);
  EXPECT_LE(reads, 3);
}

TEST_F(WorkbenchWidgetsTest, ClicksChooseFilesFoldGroupsAndCloseTheNarrowDrawer) {
  open({}, 860);
  showRepo();
  app->showWorkbenchTab(WorkbenchTab::Changes);
  app->applyWorktree(statusOf(3));
  app->queueOpen = true;
  pump();
  ASSERT_TRUE(app->compactLayout());
  ASSERT_TRUE(workbench()->drawer()->isVisible());
  ASSERT_TRUE(list()->isVisible());

  // A click on the second file selects it and closes the drawer.
  const QRect second = list()->visualRect(list()->model()->index(2, 0));
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, second.center());
  pump();
  EXPECT_EQ(app->gitSelectedPath(), "src/file000001.txt");
  EXPECT_FALSE(app->queueOpen);
  EXPECT_FALSE(workbench()->drawer()->isVisible());

  // Wide again: the header row folds its group.
  view->resize(1300, 900);
  pump();
  ASSERT_FALSE(app->compactLayout());
  QWidget* header = list()->indexWidget(list()->model()->index(0, 0));
  ASSERT_TRUE(header);
  QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(8, header->height() / 2));
  pump();
  EXPECT_EQ(list()->model()->rowCount(), 1) << "the group folded to its header";
}

TEST_F(WorkbenchWidgetsTest, EachTabsSearchRowFiltersItsOwnersList) {
  open({});
  showRepo();
  std::vector<std::string> ran;
  recordRequests(*app, ran);
  struct Case {
    const char* name;
    WorkbenchTab tab;
    kit::QueueSearchField* (QueueCard::*field)() const;
    std::string App::*stored;
    std::vector<std::string> reads;  // what typing two letters reads again
  } cases[] = {
      {"history",
       WorkbenchTab::History,
       &QueueCard::historySearch,
       &App::gitHistorySearch,
       {"ReloadHistory", "ReloadHistory"}},
      {"branches", WorkbenchTab::Branches, &QueueCard::branchSearch, &App::gitBranchSearch, {}},
      {"stashes", WorkbenchTab::Stashes, &QueueCard::stashSearch, &App::gitStashSearch, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app->showWorkbenchTab(c.tab);
    pump();
    kit::QueueSearchField* field = (workbench()->queueCard()->*c.field)();
    ASSERT_TRUE(field->isVisible());
    ran.clear();
    field->edit()->setFocus();
    QTest::keyClicks(field->edit(), "ab");
    pump();
    EXPECT_EQ((*app).*c.stored, "ab");
    EXPECT_EQ(ran, c.reads);
    // A filter set elsewhere shows in the row once the user left it.
    field->edit()->clearFocus();
    (*app).*c.stored = "other";
    pump();
    EXPECT_EQ(field->edit()->text(), "other");
  }
  forgetRequests(*app);
}

}  // namespace
}  // namespace larkspire::views
