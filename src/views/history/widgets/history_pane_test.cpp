// The History pane offscreen over the history part and a real repository:
// scrolling to the end of the list loads the next page, which is inserted at
// the end keeping the selected row and the scroll position and laid out
// below the rows before it; keys move the
// cursor at once and leave the detail to the row they rest on. A graph
// wider than half the row keeps every lane.

#include "views/history/widgets/history_pane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

#include "locales/application.h"
#include "testing/temp_repo.h"
#include "views/history/history_list.h"
#include "views/history/history_part.h"
#include "views/history/widgets/history_list_view.h"
#include "views/kit/kit.h"
#include "views/kit/painted_text.h"
#include "views/kit/qt_app_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

class HistoryPaneTest : public GitPartTest<HistoryPart, registerHistory, QtAppTest> {
 protected:
  void pump() {
    while (host_.Drain() > 0) {
    }
    QApplication::processEvents();
    pane_->sync();
    QApplication::processEvents();
  }

  std::unique_ptr<HistoryPane> pane_;
};

TEST_F(HistoryPaneTest, ScrollingToTheEndLoadsTheNextPage) {
  testing::TempRepo repo;
  std::string stream;
  for (int i = 1; i <= 120; ++i) {
    const std::string msg = "commit " + std::to_string(i);
    stream += "commit refs/heads/main\ncommitter T <t@example.com> " +
              std::to_string(1700000000 + i) + " +0000\ndata " + std::to_string(msg.size()) + "\n" +
              msg + "\n\n";
  }
  ASSERT_EQ(testing::RunGit(repo.Root(), {"fast-import", "--quiet"}, stream).ExitStatus, 0);
  app_->selectWorkbenchTab(WorkbenchTab::History);  // the list reads while its tab shows
  open(repo.Root());
  while (host_.Drain() > 0) {
  }
  pane_ = std::make_unique<HistoryPane>(*app_);
  pane_->resize(420, 600);
  pane_->show();
  pump();
  HistoryList* list = pane_->list();
  ASSERT_EQ(list->model()->rowCount(), 50);
  EXPECT_EQ(pane_->bodyIndex(), 0);
  EXPECT_FALSE(list->atEnd());

  list->setCurrentIndex(list->model()->index(3, 0));
  EXPECT_EQ(app_->gitCommitSelected, 3);
  const std::string chosen = app_->gitHistory[3].hash();
  QScrollBar* bar = list->verticalScrollBar();
  bar->setValue(bar->maximum());
  const int scrolled = bar->value();
  EXPECT_TRUE(list->atEnd());
  EXPECT_TRUE(app_->gitHistoryLoadingMore);
  pump();
  EXPECT_EQ(list->model()->rowCount(), 100);
  EXPECT_EQ(list->currentIndex().row(), 3);
  EXPECT_EQ(app_->gitHistory[3].hash(), chosen);
  EXPECT_EQ(bar->value(), scrolled);
  EXPECT_FALSE(list->atEnd());

  bar->setValue(bar->maximum());
  pump();
  EXPECT_EQ(list->model()->rowCount(), 120);
  EXPECT_FALSE(app_->gitHistoryHasMore);
  EXPECT_EQ(list->currentIndex().row(), 3);

  // PageDown pressed again and again: the cursor moves at once, the detail
  // waits for the row it rests on.
  const auto loads = [this] {
    return std::count(host_.tasks.begin(), host_.tasks.end(), "git.commit-detail");
  };
  const auto before = loads();
  list->setFocus();
  for (int i = 0; i < 3; ++i) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(list, &down);
  }
  ASSERT_GT(app_->gitCommitSelected, 3);
  EXPECT_EQ(list->currentIndex().row(), app_->gitCommitSelected);
  EXPECT_EQ(loads(), before);
  EXPECT_EQ(app_->gitCommitPending, app_->gitHistory[app_->gitCommitSelected].hash());

  // End goes to the last row of the appended pages, laid out below the rest.
  QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
  QApplication::sendEvent(list, &end);
  const int shown = list->viewport()->height();
  EXPECT_EQ(list->currentIndex().row(), 119);
  EXPECT_EQ(bar->maximum(), 120 * kHistoryRowHeight - shown);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(list->visualRect(list->model()->index(119, 0)),
            QRect(0, shown - kHistoryRowHeight, list->viewport()->width(), kHistoryRowHeight));
  EXPECT_EQ(list->indexAt(QPoint(5, shown - 1)).row(), 119);
}

// An octopus merge of thirty-two branches opens thirty-two lanes, more than
// half the row holds: every commit's own lane is drawn in its column in its
// colour, out to the last. In a narrow list the cells narrow so that the
// lanes still fit and the text keeps 120 px.
std::string shownLanguage;
std::string languageNow() {
  return shownLanguage;
}

// In a column too narrow for the checkbox and the branch select side by
// side, the select takes a line of its own; in either language and width it
// shows its first entry whole.
TEST_F(HistoryPaneTest, TheBranchSelectIsNeverCut) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "first");
  app_->selectWorkbenchTab(WorkbenchTab::History);
  open(repo.Root());
  // The branch list is the branches feature's; this pane only reads it.
  model::Branch topic;
  topic.Name = "topic";
  app_->gitBranches = {topic};
  pane_ = std::make_unique<HistoryPane>(*app_);
  locales::SetLocaleProvider(&languageNow);
  for (const char* language : {"en", "zh-Hans"}) {
    shownLanguage = language;
    for (int width : {274, 420}) {
      SCOPED_TRACE(std::string(language) + " " + std::to_string(width));
      pane_->resize(width, 600);
      pane_->show();
      pump();
      auto* select = pane_->findChild<QComboBox*>("historyBranch");
      ASSERT_TRUE(select && select->isVisible());
      QStyleOptionComboBox opt;
      opt.initFrom(select);
      opt.currentText = select->currentText();
      const QRect field = select->style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                          QStyle::SC_ComboBoxEditField, select);
      EXPECT_GE(field.width(), select->fontMetrics().horizontalAdvance(select->currentText()))
          << select->currentText().toStdString();
      EXPECT_LE(select->mapTo(pane_.get(), QPoint(select->width(), 0)).x(), width);
    }
  }
  locales::SetLocaleProvider(nullptr);
}

TEST_F(HistoryPaneTest, AWideGraphKeepsEveryLane) {
  constexpr int kBranches = 32;
  testing::TempRepo repo;
  const auto commit = [](const std::string& ref, int mark, int time, const std::string& msg) {
    return "commit " + ref + "\nmark :" + std::to_string(mark) + "\ncommitter T <t@example.com> " +
           std::to_string(1700000000 + time) + " +0000\ndata " + std::to_string(msg.size()) + "\n" +
           msg + "\n";
  };
  std::string stream = commit("refs/heads/main", 1, 0, "root") + "\n";
  for (int i = 1; i <= kBranches; ++i) {
    stream += commit("refs/heads/b" + std::to_string(i), i + 1, i, "side " + std::to_string(i)) +
              "from :1\n\n";
  }
  stream += commit("refs/heads/main", kBranches + 2, kBranches + 1, "octopus") + "from :2\n";
  for (int i = 2; i <= kBranches; ++i) stream += "merge :" + std::to_string(i + 1) + "\n";
  stream += "\n";
  const auto run = testing::RunGit(repo.Root(), {"fast-import", "--quiet"}, stream);
  ASSERT_EQ(run.ExitStatus, 0) << run.Stderr;
  app_->selectWorkbenchTab(WorkbenchTab::History);  // the list reads while its tab shows
  open(repo.Root());
  while (host_.Drain() > 0) {
  }
  pane_ = std::make_unique<HistoryPane>(*app_);
  pane_->show();
  const int natural = QFontMetrics(kit::monoFontPx(11)).horizontalAdvance(QChar(0x25CF)) + 2;
  // The first width leaves the lanes their natural width with a graph wider
  // than half the row, whatever the face's glyph; the second narrows them.
  pane_->resize(640, (kBranches + 3) * kHistoryRowHeight);
  pump();
  const int frame = 640 - pane_->list()->viewport()->width();
  const int roomy = kBranches * natural + 20 + 120 + frame + 4;
  for (const int width : {roomy, 300}) {
    SCOPED_TRACE(width);
    pane_->resize(width, (kBranches + 3) * kHistoryRowHeight);
    pump();
    HistoryList* list = pane_->list();
    ASSERT_EQ(list->model()->rowCount(), kBranches + 2);
    const QImage shot = list->viewport()->grab().toImage();
    const int room = list->viewport()->width() - 20 - 120;
    const int cellW = kBranches * natural <= room ? natural : room / kBranches;
    EXPECT_EQ(cellW == natural, width == roomy);
    const auto drawn = [&](const QRect& cell, const QColor& want) {
      for (int x = cell.left(); x <= cell.right(); ++x) {
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
          const QColor got = shot.pixelColor(x, y);
          if (std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                  std::abs(got.blue() - want.blue()) <
              40) {
            return true;
          }
        }
      }
      return false;
    };
    int widest = 0;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
      const QRect r = list->visualRect(list->model()->index(row, 0));
      const std::string graph = app_->gitHistory[static_cast<size_t>(row)].graph();
      const std::vector<std::string_view> cells = historyGraphCells(graph);
      widest = std::max(widest, static_cast<int>(cells.size()));
      for (size_t lane = 0; lane < cells.size(); ++lane) {
        if (cells[lane] != "*") continue;
        const QRect cell(r.left() + 10 + static_cast<int>(lane) * cellW, r.top(), cellW,
                         r.height());
        const QColor colour(
            QString::fromStdString(historyLaneColor(static_cast<int>(lane), false)));
        EXPECT_TRUE(drawn(cell, colour)) << "row " << row << " lane " << lane;
      }
    }
    ASSERT_GE(widest, kBranches);
    EXPECT_GT(10 + widest * cellW, list->viewport()->width() / 2);
  }
}
// A commit carrying 2,002 long refs: its row names the first one, cut to the
// room there is when it does not fit whole, and counts the others, at every
// width the row has room for a chip.
TEST_F(HistoryPaneTest, ARowWithThousandsOfRefsNamesOneAndCountsTheRest) {
  testing::TempRepo repo;
  const std::string old = repo.CommitFile("a.txt", "a\n", "Old");
  repo.CommitFile("b.txt", "b\n", "Tip");
  std::string updates;
  for (int i = 0; i < 2002; ++i) {
    updates += "create refs/heads/feature/a-rather-long-branch-name-" + std::to_string(10000 + i) +
               " " + old + "\n";
  }
  ASSERT_EQ(testing::RunGit(repo.Root(), {"update-ref", "--stdin"}, updates).ExitStatus, 0);
  app_->selectWorkbenchTab(WorkbenchTab::History);  // the list reads while its tab shows
  open(repo.Root());
  while (host_.Drain() > 0) {
  }
  pane_ = std::make_unique<HistoryPane>(*app_);
  pane_->show();
  for (const int width : {300, 420, 640}) {
    SCOPED_TRACE(width);
    pane_->resize(width, 400);
    pump();
    HistoryList* list = pane_->list();
    ASSERT_EQ(list->model()->rowCount(), 2);
    const QStringList painted = kit::paintedTexts(*list->viewport());
    EXPECT_TRUE(std::any_of(painted.begin(), painted.end(), [](const QString& t) {
      return t.startsWith("feature/a");
    })) << painted.join(" | ").toStdString();
    EXPECT_FALSE(painted.contains("+2002")) << painted.join(" | ").toStdString();
  }
}

// The root commit of a repository on main, carrying 2,002 other branches:
// at every width its row draws HEAD and main, cut when the row is narrow,
// and counts only the others.
TEST_F(HistoryPaneTest, ARowNeverHidesHeadAndTheCurrentBranchBehindTheCount) {
  testing::TempRepo repo;
  const std::string root = repo.CommitFile("a.txt", "a\n", "Root");
  std::string updates;
  for (int i = 0; i < 2002; ++i) {
    updates += "create refs/heads/feature/a-rather-long-branch-name-" + std::to_string(10000 + i) +
               " " + root + "\n";
  }
  ASSERT_EQ(testing::RunGit(repo.Root(), {"update-ref", "--stdin"}, updates).ExitStatus, 0);
  app_->selectWorkbenchTab(WorkbenchTab::History);
  open(repo.Root());
  while (host_.Drain() > 0) {
  }
  pane_ = std::make_unique<HistoryPane>(*app_);
  pane_->show();
  for (const int width : {240, 300, 420, 640}) {
    SCOPED_TRACE(width);
    pane_->resize(width, 400);
    pump();
    const QStringList painted = kit::paintedTexts(*pane_->list()->viewport());
    const auto drawn = [&](const QString& ref) {
      return std::any_of(painted.begin(), painted.end(), [&](const QString& t) {
        return t == ref || (t.endsWith(QChar(0x2026)) && ref.startsWith(t.chopped(1)));
      });
    };
    EXPECT_TRUE(drawn("HEAD")) << painted.join(" | ").toStdString();
    EXPECT_TRUE(drawn("main")) << painted.join(" | ").toStdString();
    for (const QString& t : painted) EXPECT_FALSE(t == "+2003" || t == "+2004") << t.toStdString();
  }
}

}  // namespace
}  // namespace larkspire::views
