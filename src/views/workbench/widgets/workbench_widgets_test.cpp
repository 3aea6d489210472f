// The workbench in a real window, offscreen: the change list keeps its
// selection and scroll across refreshes of a long list, follows a real
// repository changed behind the program's back, and the rows, the drawer and
// the splitter answer the mouse and keyboard.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <fstream>

#include "service/core/watch.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/temp_repo.h"
#include "views/framework/command_watch_fixture.h"
#include "views/framework/test_fakes.h"
#include "views/kit/keyed_list_model.h"
#include "views/kit/kit.h"
#include "views/kit/qt_app_fixture.h"
#include "views/window/window_view.h"
#include "views/workbench/changes_pane.h"
#include "views/workbench/widgets/change_list.h"
#include "views/workbench/widgets/queue_card.h"
#include "views/workbench/widgets/queue_parts.h"
#include "views/workbench/widgets/workbench_main.h"

namespace larkspire::views {
namespace {

class WorkbenchWidgetsTest : public QtAppTest {
 protected:
  void open(service::Services services, int width = 1300) {
    view.reset();
    app = newTestApp(&host, config::Default(), std::move(services));
    app->gitRecentLoaded = true;
    app->Navigate("/workbench");
    view = std::make_unique<WindowView>(*app);
    view->resize(width, 900);
    view->show();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    pump();
  }

  void pump() {
    while (host.Drain() > 0) {
    }
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    view->sync();
  }

  WorkbenchMain* workbench() {
    return dynamic_cast<WorkbenchMain*>(view->findChild<QWidget*>("workbenchMain"));
  }
  ChangeList* list() { return workbench()->queueCard()->changeList(); }

  // A shown repository without a Git service and a status of n changed files.
  static model::Worktree statusOf(int n, const std::string& prefix = "src/") {
    model::Worktree wt;
    wt.RepoID = "/r";
    wt.Branch = "main";
    for (int i = 0; i < n; ++i) {
      model::Change c;
      char name[32];
      std::snprintf(name, sizeof name, "%sfile%06d.txt", prefix.c_str(), i);
      c.Path = name;
      c.Worktree = "M";
      c.Index = ".";
      c.Unstaged = true;
      c.StatusLetter = "M";
      wt.Changes.push_back(c);
    }
    return wt;
  }

  void showRepo() {
    model::Repo repo;
    repo.ID = repo.Root = repo.GitRoot = "/r";
    app->gitRepo = repo;
  }

 public:
  FakeHost host;
  std::unique_ptr<App> app;
  std::unique_ptr<WindowView> view;
};

TEST_F(WorkbenchWidgetsTest, SelectionAndScrollSurviveARefreshOfALongList) {
  // The refreshed rows built by the window, or ready made beside the status
  // with the list's update planned from the rows it shows, or planned from
  // rows it no longer shows (a rebuild came between).
  enum class Rows { BuiltHere, Planned, PlannedFromOlderRows };
  for (const Rows how : {Rows::BuiltHere, Rows::Planned, Rows::PlannedFromOlderRows}) {
    SCOPED_TRACE(static_cast<int>(how));
    open({});
    showRepo();
    app->showWorkbenchTab(1);
    const model::Worktree first = statusOf(20000);
    app->applyWorktree(first, how == Rows::BuiltHere
                                  ? preparedChangeRows{}
                                  : prepareChangeRows(first.Changes, app->gitRowSettings()));
    pump();
    ASSERT_EQ(list()->model()->rowCount(), 20001);  // the Unstaged header and the files
    const std::shared_ptr<const KeyedDigest> older = app->gitRowsDigest;
    if (how == Rows::PlannedFromOlderRows) {
      app->syncGitRows();  // rebuilt in the window: the list shows other rows than older's
      pump();
    }

    // The user picks a row far down and scrolls to it.
    const QModelIndex far = list()->model()->index(12000, 0);
    list()->setCurrentIndex(far);
    list()->scrollTo(far, QAbstractItemView::PositionAtCenter);
    pump();
    const std::string path = app->gitSelectedPath;
    ASSERT_EQ(path, "src/file011999.txt");
    const int scroll = list()->verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);

    // A refresh: a file changes its letter, others appear after it.
    model::Worktree next = statusOf(20000);
    next.Changes[11999].StatusLetter = "D";
    for (model::Change c : statusOf(50, "zz/").Changes) next.Changes.push_back(c);
    const uint64_t revision = app->gitRowsRevision;
    preparedChangeRows rows;
    if (how == Rows::Planned) {
      rows = prepareChangeRows(next.Changes, app->gitRowSettings(), app->gitRowsDigest);
    } else if (how == Rows::PlannedFromOlderRows) {
      rows = prepareChangeRows(next.Changes, app->gitRowSettings(), older);
    }
    app->applyWorktree(next, std::move(rows));
    pump();
    ASSERT_NE(app->gitRowsRevision, revision);
    ASSERT_EQ(list()->model()->rowCount(), 20051);
    for (int i = 0; i < list()->model()->rowCount(); i += 997) {
      EXPECT_EQ(list()->model()->index(i, 0).data(kit::KeyRole).toString().toStdString(),
                app->gitRows[static_cast<size_t>(i)].key());
    }
    EXPECT_NE(list()->indexWidget(list()->model()->index(0, 0)), nullptr) << "no group header";
    EXPECT_EQ(app->gitSelectedPath, path);
    EXPECT_EQ(list()->currentIndex().row(), app->gitSelected);
    EXPECT_EQ(list()->currentIndex().data(kit::KeyRole).toString().toStdString(),
              app->gitRows[static_cast<size_t>(app->gitSelected)].key());
    EXPECT_EQ(list()->verticalScrollBar()->value(), scroll) << "the list jumped";
  }
}

TEST_F(WorkbenchWidgetsTest, TheListFollowsARepositoryChangedBehindTheProgramsBack) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "first");
  service::Services services;
  services.Git = service::Git::NewGit(nullptr, nullptr, {});
  open(services);
  app->openRepo(repo.Root());
  pump();
  app->showWorkbenchTab(1);
  pump();
  ASSERT_TRUE(app->gitStatus);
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
  open(services);
  app->openRepo(repo.Root());
  pump();
  app->showWorkbenchTab(1);
  pump();
  ASSERT_TRUE(app->gitStatus);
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
  app->showWorkbenchTab(1);
  app->applyWorktree(statusOf(3));
  app->queueOpen = true;
  pump();
  ASSERT_TRUE(app->compactLayout);
  ASSERT_TRUE(workbench()->drawer()->isVisible());
  ASSERT_TRUE(list()->isVisible());

  // A click on the second file selects it and closes the drawer.
  const QRect second = list()->visualRect(list()->model()->index(2, 0));
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, second.center());
  pump();
  EXPECT_EQ(app->gitSelectedPath, "src/file000001.txt");
  EXPECT_FALSE(app->queueOpen);
  EXPECT_FALSE(workbench()->drawer()->isVisible());

  // Wide again: the header row folds its group.
  view->resize(1300, 900);
  pump();
  ASSERT_FALSE(app->compactLayout);
  QWidget* header = list()->indexWidget(list()->model()->index(0, 0));
  ASSERT_TRUE(header);
  QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(8, header->height() / 2));
  pump();
  EXPECT_EQ(list()->model()->rowCount(), 1) << "the group folded to its header";
}

TEST_F(WorkbenchWidgetsTest, ArrowKeysMoveFromOneGroupToTheNextPassingItsHeader) {
  open({});
  showRepo();
  app->showWorkbenchTab(1);
  model::Worktree wt = statusOf(4);
  for (int i = 0; i < 2; ++i) {  // the first two staged, the others not
    wt.Changes[i].Index = "M";
    wt.Changes[i].Worktree = ".";
    wt.Changes[i].Staged = true;
    wt.Changes[i].Unstaged = false;
  }
  app->applyWorktree(wt);
  pump();
  ASSERT_EQ(list()->model()->rowCount(), 6);  // Staged, 2 files, Unstaged, 2 files
  list()->setFocus();
  list()->setCurrentIndex(list()->model()->index(2, 0));  // the last staged file
  pump();
  ASSERT_EQ(app->gitSelectedPath, "src/file000001.txt");

  QTest::keyClick(list(), Qt::Key_Down);
  pump();
  EXPECT_EQ(app->gitSelectedPath, "src/file000002.txt");
  EXPECT_FALSE(app->gitDiffStaged);
  QTest::keyClick(list(), Qt::Key_Up);
  pump();
  EXPECT_EQ(app->gitSelectedPath, "src/file000001.txt");
  EXPECT_TRUE(app->gitDiffStaged);
}

TEST_F(WorkbenchWidgetsTest, TheSplitterResizesWithTheKeyboardAndResetsOnDoubleClick) {
  open({});
  showRepo();
  app->applyWorktree(statusOf(1));
  pump();
  QueueSplitter* splitter = workbench()->splitter();
  ASSERT_TRUE(splitter->isVisible());
  EXPECT_EQ(workbench()->queueColumn()->width(), 300);
  splitter->setFocus();
  QTest::keyClick(splitter, Qt::Key_Right);
  pump();
  EXPECT_EQ(workbench()->queueColumn()->width(), 316);
  EXPECT_EQ(app->settings.Git.QueueWidth, 316);
  QTest::mouseDClick(splitter, Qt::LeftButton, {}, splitter->rect().center());
  pump();
  EXPECT_EQ(workbench()->queueColumn()->width(), 300);
  EXPECT_EQ(app->settings.Git.QueueWidth, 300);

  // A drag far past the room: the column stops at 720 and only the end saves.
  const QPoint at = splitter->rect().center();
  QTest::mousePress(splitter, Qt::LeftButton, {}, at);
  QTest::mouseMove(splitter, at + QPoint(600, 0));
  pump();
  EXPECT_EQ(workbench()->queueColumn()->width(), 720);
  EXPECT_EQ(app->settings.Git.QueueWidth, 300) << "a drag does not save while it moves";
  QTest::mouseRelease(splitter, Qt::LeftButton, {}, at + QPoint(600, 0));
  pump();
  EXPECT_EQ(app->settings.Git.QueueWidth, 720);
}

TEST_F(WorkbenchWidgetsTest, EachTabsSearchRowFiltersItsOwnersList) {
  open({});
  showRepo();
  std::vector<std::string> ran;
  recordCommands(*app, ran);
  struct Case {
    const char* name;
    QueueTab tab;
    kit::QueueSearchField* (QueueCard::*field)() const;
    std::string App::*stored;
    std::vector<std::string> reads;  // what typing two letters reads again
  } cases[] = {
      {"history",
       QueueTab::History,
       &QueueCard::historySearch,
       &App::gitHistorySearch,
       {"ReloadHistory", "ReloadHistory"}},
      {"branches", QueueTab::Branches, &QueueCard::branchSearch, &App::gitBranchSearch, {}},
      {"stashes", QueueTab::Stashes, &QueueCard::stashSearch, &App::gitStashSearch, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app->showWorkbenchTab(static_cast<int>(c.tab));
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
  forgetCommands(*app);
}

}  // namespace
}  // namespace larkspire::views
