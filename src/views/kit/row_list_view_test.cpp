// The list of rows with heights of their own: the rows stay where a fresh
// layout would put them through every change the model reports, and the
// view selects, moves and scrolls over them as a list does.

#include "views/kit/row_list_view.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>

#include "views/kit/qt_app_fixture.h"

namespace larkspire::views::kit {
namespace {

// A row's height is the number its text starts with.
int heightOfText(const QAbstractItemModel& model, int row) {
  return model.index(row, 0).data().toString().section(':', 0, 0).toInt();
}

std::unique_ptr<RowListView> viewOf(QAbstractItemModel& model, int* asked = nullptr) {
  auto view = std::make_unique<RowListView>();
  view->setModel(&model);
  view->setRowHeight([&model, asked](int row) {
    if (asked) ++*asked;
    return heightOfText(model, row);
  });
  view->resize(300, 200);
  return view;
}

// Every row's top and height, content coordinates.
std::vector<std::pair<int, int>> rowSpans(RowListView& view) {
  std::vector<std::pair<int, int>> out;
  const int offset = view.verticalScrollBar()->value();
  for (int r = 0; r < view.model()->rowCount(); ++r) {
    const QRect rect = view.visualRect(view.model()->index(r, 0));
    EXPECT_EQ(rect.width(), view.viewport()->width());
    out.emplace_back(rect.top() + offset, rect.height());
  }
  return out;
}

class RowListViewTest : public QtAppTest {};

TEST_F(RowListViewTest, RowsStayWhereAFreshLayoutPutsThemThroughEveryChange) {
  struct Case {
    const char* name;
    std::function<void(QStringListModel&)> change;
    int asked = 2;  // at most this many rows' heights asked again
  };
  const std::vector<Case> cases = {
      {"insert at the front",
       [](QStringListModel& m) {
         m.insertRows(0, 2);
         m.setData(m.index(0), "40:new");
         m.setData(m.index(1), "10:new");
       },
       4},
      {"insert in the middle",
       [](QStringListModel& m) {
         m.insertRows(3, 1);
         m.setData(m.index(3), "17:new");
       }},
      {"insert at the end",
       [](QStringListModel& m) {
         m.insertRows(m.rowCount(), 1);
         m.setData(m.index(m.rowCount() - 1), "9:new");
       }},
      {"remove a range", [](QStringListModel& m) { m.removeRows(1, 3); }},
      {"remove the last row", [](QStringListModel& m) { m.removeRows(m.rowCount() - 1, 1); }},
      {"move rows down", [](QStringListModel& m) { m.moveRows({}, 0, 2, {}, 5); }, 5},
      {"move rows up", [](QStringListModel& m) { m.moveRows({}, 4, 2, {}, 1); }, 5},
      {"change a height", [](QStringListModel& m) { m.setData(m.index(2), "55:taller"); }},
      {"replace every row",
       [](QStringListModel& m) {
         m.setStringList({"5:a", "60:b"});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringListModel model({"30:a", "24:b", "48:c", "32:d", "24:e", "30:f", "48:g"});
    int asked = 0;
    auto view = viewOf(model, &asked);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    rowSpans(*view);  // laid out before the change
    asked = 0;
    c.change(model);
    QCoreApplication::processEvents();
    rowSpans(*view);
    EXPECT_LE(asked, c.asked);  // only the rows that came or changed

    auto fresh = viewOf(model);
    fresh->show();
    EXPECT_EQ(rowSpans(*view), rowSpans(*fresh));
    const auto spans = rowSpans(*view);
    int top = 0;
    for (int r = 0; r < model.rowCount(); ++r) {
      EXPECT_EQ(spans[r], std::make_pair(top, heightOfText(model, r))) << r;
      top += spans[r].second;
    }
    EXPECT_EQ(view->verticalScrollBar()->maximum(), std::max(0, top - view->viewport()->height()));
  }
}

// A list told that every row has one height keeps no tops: its rows, scroll
// range, hit tests and cursor keys stay those of a list asked each row's
// height, through rows that come and go.
TEST_F(RowListViewTest, UniformRowsSitWhereRowsOfTheirHeightDo) {
  QStringList texts;
  for (int i = 0; i < 40; ++i) texts << QString("row %1").arg(i);
  QStringListModel model(texts);
  RowListView uniform, asked;
  uniform.setUniformRowHeight(24);
  asked.setRowHeight([](int) { return 24; });
  const std::function<void()> changes[] = {
      [] {},
      [&] { model.insertRows(0, 3); },
      [&] { model.insertRows(20, 5); },
      [&] { model.insertRows(model.rowCount(), 2); },
      [&] { model.removeRows(4, 10); },
      [&] {
        model.setStringList({"a", "b"});
      },
  };
  for (RowListView* view : {&uniform, &asked}) {
    view->setModel(&model);
    view->resize(300, 200);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  }
  // Where the cursor goes from the first row with each key.
  const auto cursorAfter = [&](RowListView& view, Qt::Key key) {
    view.setCurrentIndex(model.index(0, 0));
    QTest::keyClick(&view, key);
    return view.currentIndex().row();
  };
  for (size_t c = 0; c < std::size(changes); ++c) {
    SCOPED_TRACE(c);
    changes[c]();
    QCoreApplication::processEvents();
    const auto spans = rowSpans(asked);
    EXPECT_EQ(rowSpans(uniform), spans);
    EXPECT_EQ(uniform.verticalScrollBar()->maximum(), asked.verticalScrollBar()->maximum());
    for (const int y : {0, 23, 24, 150, 199}) {
      EXPECT_EQ(uniform.indexAt({10, y}), asked.indexAt({10, y})) << y;
    }
    for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_End, Qt::Key_Down}) {
      EXPECT_EQ(cursorAfter(uniform, key), cursorAfter(asked, key)) << key;
    }
    uniform.scrollTo(model.index(model.rowCount() - 1, 0));
    asked.scrollTo(model.index(model.rowCount() - 1, 0));
    EXPECT_EQ(uniform.verticalScrollBar()->value(), asked.verticalScrollBar()->value());
  }
}

// Rows of two heights answered from the taller rows' numbers sit where a
// running sum of their heights puts them, whatever the taller rows are.
TEST(TwoHeightRowTopsTest, TopsAndRowsAtMatchARunningSumOfHeights) {
  const int n = 40;
  const std::vector<std::vector<int>> tallerRows = {
      {}, {0}, {n - 1}, {0, 1, 2}, {3, 4, 17, 18, 30, 39}, {5, 11, 12, 25},
  };
  for (const std::vector<int>& taller : tallerRows) {
    SCOPED_TRACE(::testing::PrintToString(taller));
    const TwoHeightRowTops rows(20, 34, taller);
    int top = 0;
    for (int r = 0; r < n; ++r) {
      const bool tall = std::find(taller.begin(), taller.end(), r) != taller.end();
      const int height = tall ? 34 : 20;
      ASSERT_EQ(rows.top(r), top) << r;
      EXPECT_EQ(rows.rowAt(top), r);
      EXPECT_EQ(rows.rowAt(top + height / 2), r);
      EXPECT_EQ(rows.rowAt(top + height - 1), r);
      top += height;
    }
    EXPECT_EQ(rows.top(n), top);
  }
}

// A list of two heights laid out by the owner's answer, scrolled down and
// sideways, is the list that sums each row's height: the same rows at the
// same places, the same hits, scroll ranges and keys; the rows are as wide
// as the content and move left by the horizontal offset, and moving the
// cursor keeps that offset.
TEST_F(RowListViewTest, RowsOfTwoHeightsAndTheSidewaysOffsetMatchAListOfEveryRowsHeight) {
  const std::vector<int> headers = {0, 5, 6, 20, 41, 58};
  QStringList texts;
  for (int r = 0; r < 60; ++r) {
    const bool header = std::find(headers.begin(), headers.end(), r) != headers.end();
    texts << QStringLiteral("%1:row %2").arg(header ? 34 : 20).arg(r);
  }
  QStringListModel model(texts);
  auto summed = viewOf(model);
  RowListView answered;
  answered.setModel(&model);
  answered.setRowTops(std::make_shared<TwoHeightRowTops>(20, 34, headers));
  answered.resize(300, 200);
  for (RowListView* view : {summed.get(), &answered}) {
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setContentWidth(700);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  }
  const int width = answered.viewport()->width();
  ASSERT_LT(width, 700);
  EXPECT_EQ(answered.horizontalScrollBar()->maximum(), 700 - width);
  EXPECT_EQ(answered.verticalScrollBar()->maximum(), summed->verticalScrollBar()->maximum());

  struct Case {
    const char* name;
    int down;    // the vertical scroll value; -1 the end
    int across;  // the horizontal one; -1 the end
  };
  const Case cases[] = {
      {"at the origin", 0, 0},        {"scrolled down", 333, 0}, {"scrolled sideways", 0, 150},
      {"both, mid-header", 104, 150}, {"both ends", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (RowListView* view : {summed.get(), &answered}) {
      QScrollBar* v = view->verticalScrollBar();
      QScrollBar* h = view->horizontalScrollBar();
      v->setValue(c.down < 0 ? v->maximum() : c.down);
      h->setValue(c.across < 0 ? h->maximum() : c.across);
    }
    const int across = answered.horizontalScrollBar()->value();
    int top = 0;
    for (int r = 0; r < model.rowCount(); ++r) {
      const QRect rect = answered.visualRect(model.index(r, 0));
      ASSERT_EQ(rect, summed->visualRect(model.index(r, 0))) << r;
      EXPECT_EQ(rect, QRect(-across, top - answered.verticalScrollBar()->value(), 700,
                            heightOfText(model, r)))
          << r;
      top += rect.height();
    }
    for (int y = 0; y < answered.viewport()->height(); y += 7) {
      for (const int x : {0, width - 1}) {
        EXPECT_EQ(answered.indexAt({x, y}), summed->indexAt({x, y})) << x << "," << y;
      }
    }
    // A click selects the row under it and moves neither offset.
    const QModelIndex clicked = answered.indexAt({width / 2, 100});
    ASSERT_TRUE(clicked.isValid());
    const int down = answered.verticalScrollBar()->value();
    QTest::mouseClick(answered.viewport(), Qt::LeftButton, {}, {width / 2, 100});
    QTest::mouseClick(summed->viewport(), Qt::LeftButton, {}, {width / 2, 100});
    EXPECT_EQ(answered.currentIndex(), clicked);
    EXPECT_EQ(summed->currentIndex(), clicked);
    EXPECT_EQ(answered.selectionModel()->selectedIndexes(), QModelIndexList{clicked});
    EXPECT_EQ(answered.verticalScrollBar()->value(), down);
    EXPECT_EQ(answered.horizontalScrollBar()->value(), across);
    // The keys go where they go in the summed list, scroll only down or up.
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Up,
                              Qt::Key_PageUp, Qt::Key_End, Qt::Key_Home}) {
      QTest::keyClick(&answered, key);
      QTest::keyClick(summed.get(), key);
      EXPECT_EQ(answered.currentIndex().row(), summed->currentIndex().row())
          << QTest::toString(key);
      EXPECT_EQ(answered.verticalScrollBar()->value(), summed->verticalScrollBar()->value());
      EXPECT_EQ(answered.horizontalScrollBar()->value(), across);
      const QRect shown = answered.visualRect(answered.currentIndex());
      EXPECT_TRUE(shown.top() >= 0 && shown.bottom() < answered.viewport()->height());
    }
  }
}

TEST_F(RowListViewTest, ChangedRowsKeepTheirHeightsWhenToldSo) {
  QStringListModel model({"30:a", "24:b"});
  auto view = viewOf(model);
  view->setChangedRowsKeepHeights(true);
  view->show();
  ASSERT_EQ(rowSpans(*view)[1].second, 24);
  model.setData(model.index(1), "60:b");
  EXPECT_EQ(rowSpans(*view)[1].second, 24);
  view->invalidateRows();
  EXPECT_EQ(rowSpans(*view)[1].second, 60);
}

// Rows whose heights follow the width (wrapped text) are laid out again when
// the list gets narrower or wider, and only then.
TEST_F(RowListViewTest, HeightsThatFollowTheWidthFollowAResize) {
  QStringListModel model({"a", "b", "c"});
  RowListView view;
  view.setModel(&model);
  int asked = 0;
  view.setRowHeight([&](int row) {
    ++asked;
    return 6000 / view.viewport()->width() + row;
  });
  view.setHeightsFollowWidth(true);
  view.resize(300, 200);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const auto heights = [&] {
    std::vector<int> out;
    for (const auto& span : rowSpans(view)) out.push_back(span.second);
    return out;
  };
  const int wide = view.viewport()->width();
  EXPECT_EQ(heights(), (std::vector<int>{6000 / wide, 6000 / wide + 1, 6000 / wide + 2}));
  asked = 0;
  view.resize(300, 150);
  QCoreApplication::processEvents();
  heights();
  EXPECT_EQ(asked, 0) << "a height alone lays nothing out";
  view.resize(150, 150);
  QCoreApplication::processEvents();
  const int narrow = view.viewport()->width();
  EXPECT_EQ(heights(), (std::vector<int>{6000 / narrow, 6000 / narrow + 1, 6000 / narrow + 2}));
}

// Rows 1 and 4 are enabled but not selectable (headers); row 3 is disabled.
std::unique_ptr<QStandardItemModel> headedModel() {
  auto model = std::make_unique<QStandardItemModel>();
  const char* texts[] = {"20:a", "30:header", "20:b", "20:off", "30:header", "20:c", "20:d"};
  for (const char* t : texts) model->appendRow(new QStandardItem(QString::fromUtf8(t)));
  for (const int r : {1, 4}) model->item(r)->setSelectable(false);
  model->item(3)->setEnabled(false);
  return model;
}

TEST_F(RowListViewTest, TheCursorPassesHeadersAndDisabledRowsAndStopsAtTheEnds) {
  auto model = headedModel();
  auto view = viewOf(*model);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  view->setFocus();
  struct Step {
    Qt::Key key;
    int row;
  };
  const Step steps[] = {
      {Qt::Key_Down, 2}, {Qt::Key_Down, 5},     {Qt::Key_Up, 2},
      {Qt::Key_End, 6},  {Qt::Key_Down, 6},     {Qt::Key_Home, 0},
      {Qt::Key_Up, 0},   {Qt::Key_PageDown, 6}, {Qt::Key_PageUp, 0},
  };
  view->setCurrentIndex(model->index(0, 0));
  for (const Step& s : steps) {
    QTest::keyClick(view.get(), s.key);
    EXPECT_EQ(view->currentIndex().row(), s.row) << QTest::toString(s.key);
  }
}

TEST_F(RowListViewTest, ClicksAndShiftClicksSelectTheRowsUnderThePointer) {
  auto model = headedModel();
  auto view = viewOf(*model);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  auto centre = [&](int row) { return view->visualRect(model->index(row, 0)).center(); };
  auto selected = [&] {
    std::vector<int> rows;
    for (const QModelIndex& i : view->selectionModel()->selectedIndexes()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
  };

  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(2));
  EXPECT_EQ(selected(), std::vector<int>{2});
  EXPECT_EQ(view->indexAt(centre(5)).row(), 5);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(6));
  EXPECT_EQ(selected(), (std::vector<int>{2, 5, 6}));  // the header and the disabled row are not
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(10, 190));  // below the rows
  EXPECT_TRUE(selected().empty());
}

TEST_F(RowListViewTest, ScrollingToARowAndIndexWidgetsFollowTheRows) {
  QStringList rows;
  for (int i = 0; i < 200; ++i) rows << QStringLiteral("%1:r%2").arg(i % 3 == 0 ? 48 : 24).arg(i);
  QStringListModel model(rows);
  auto view = viewOf(model);
  auto* label = new QLabel("header");
  view->setIndexWidget(model.index(150), label);
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));

  view->scrollTo(model.index(150), QAbstractItemView::EnsureVisible);
  QCoreApplication::processEvents();
  const QRect shown = view->visualRect(model.index(150));
  EXPECT_TRUE(view->viewport()->rect().contains(shown)) << shown.y();
  EXPECT_EQ(shown.bottom(), view->viewport()->height() - 1);  // just into view, at the bottom
  EXPECT_TRUE(shown.contains(label->geometry().center()));

  // Rows come above: the view keeps its scroll value, the widget moves with its row.
  const int scroll = view->verticalScrollBar()->value();
  model.insertRows(0, 3);
  for (int r = 0; r < 3; ++r) model.setData(model.index(r), "20:new");
  QCoreApplication::processEvents();
  EXPECT_EQ(view->verticalScrollBar()->value(), scroll);
  EXPECT_TRUE(view->visualRect(model.index(153)).contains(label->geometry().center()));
  EXPECT_EQ(view->indexAt(QPoint(5, view->visualRect(model.index(153)).center().y())).row(), 153);
}

TEST_F(RowListViewTest, AssistiveToolsSeeAListOfTheRowsWhereTheyAre) {
  QStringListModel model({"30:first", "24:second"});
  auto view = viewOf(model);
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.get());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->role(), QAccessible::List);
  ASSERT_EQ(list->childCount(), 2);
  QAccessibleInterface* second = list->child(1);
  EXPECT_EQ(second->text(QAccessible::Name), "24:second");
  const QRect rect = view->visualRect(model.index(1));
  EXPECT_EQ(second->rect(), QRect(view->viewport()->mapToGlobal(rect.topLeft()), rect.size()));
}

}  // namespace
}  // namespace larkspire::views::kit
