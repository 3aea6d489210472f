// The workbench over its part alone, offscreen: the change list keeps its
// selection and scroll across refreshes of a long list, and the rows and the
// splitter answer the keyboard and the mouse.

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "views/kit/keyed_list_model.h"
#include "views/workbench/widgets/change_list.h"
#include "views/workbench/widgets/workbench_main.h"
#include "views/workbench/widgets/workbench_widgets_fixture.h"

namespace larkspire::views {
namespace {

class WorkbenchWidgetsTest : public WorkbenchWidgetsOn<WorkbenchWindowTest> {};

TEST_F(WorkbenchWidgetsTest, SelectionAndScrollSurviveARefreshOfALongList) {
  // The refreshed rows built by the window, or ready made beside the status
  // with the list's update planned from the rows it shows, or planned from
  // rows it no longer shows (a rebuild came between).
  enum class Rows { BuiltHere, Planned, PlannedFromOlderRows };
  for (const Rows how : {Rows::BuiltHere, Rows::Planned, Rows::PlannedFromOlderRows}) {
    SCOPED_TRACE(static_cast<int>(how));
    open({});
    showRepo();
    app->showWorkbenchTab(WorkbenchTab::Changes);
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
    const std::string path = app->gitSelectedPath();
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
    EXPECT_EQ(app->gitSelectedPath(), path);
    EXPECT_EQ(list()->currentIndex().row(), app->gitSelected);
    EXPECT_EQ(list()->currentIndex().data(kit::KeyRole).toString().toStdString(),
              app->gitRows[static_cast<size_t>(app->gitSelected)].key());
    EXPECT_EQ(list()->verticalScrollBar()->value(), scroll) << "the list jumped";
  }
}

TEST_F(WorkbenchWidgetsTest, ArrowKeysMoveFromOneGroupToTheNextPassingItsHeader) {
  open({});
  showRepo();
  app->showWorkbenchTab(WorkbenchTab::Changes);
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
  ASSERT_EQ(app->gitSelectedPath(), "src/file000001.txt");

  QTest::keyClick(list(), Qt::Key_Down);
  pump();
  EXPECT_EQ(app->gitSelectedPath(), "src/file000002.txt");
  EXPECT_FALSE(app->gitDiffStaged);
  QTest::keyClick(list(), Qt::Key_Up);
  pump();
  EXPECT_EQ(app->gitSelectedPath(), "src/file000001.txt");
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
  EXPECT_EQ(app->settings().Git.QueueWidth, 316);
  QTest::mouseDClick(splitter, Qt::LeftButton, {}, splitter->rect().center());
  pump();
  EXPECT_EQ(workbench()->queueColumn()->width(), 300);
  EXPECT_EQ(app->settings().Git.QueueWidth, 300);

  // A drag far past the room: the column stops at 720 and only the end saves.
  const QPoint at = splitter->rect().center();
  QTest::mousePress(splitter, Qt::LeftButton, {}, at);
  QTest::mouseMove(splitter, at + QPoint(600, 0));
  pump();
  EXPECT_EQ(workbench()->queueColumn()->width(), 720);
  EXPECT_EQ(app->settings().Git.QueueWidth, 300) << "a drag does not save while it moves";
  QTest::mouseRelease(splitter, Qt::LeftButton, {}, at + QPoint(600, 0));
  pump();
  EXPECT_EQ(app->settings().Git.QueueWidth, 720);
}

}  // namespace
}  // namespace larkspire::views
