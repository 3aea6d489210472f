#pragma once

// A one-column list whose rows have heights of their own, for lists of a
// hundred thousand rows that change while they are shown. The rows are laid
// out as a running sum of the heights a function gives (integers only: no
// size hint asked of a delegate, no object kept per row), and rows that come,
// go or change are laid out alone: the rows after them only move. A list of
// one height, or whose owner answers where its rows are (a few heights),
// keeps no top per row. Rows span the viewport's width, or the content width
// the owner sets, scrolled sideways. The keys move the cursor over the rows
// that can be selected, passing headers by.
//
// It is a QListView only for what goes by the type (accessibility presents it
// as a list of rows); every part of the view that the list's own layout would
// do is done here, so that layout never runs.

#include <QListView>
#include <QPersistentModelIndex>
#include <functional>
#include <memory>
#include <vector>

#include "views/kit/row_tops.h"

namespace larkspire::views::kit {

class RowListView : public QListView {
 public:
  explicit RowListView(QWidget* parent = nullptr);

  // The height in pixels of a row of the model; asked again for the rows the
  // model reports inserted, moved or changed, and for every row at a reset.
  void setRowHeight(std::function<int(int row)> height);
  // Every row of the one height given: a row's top is worked out from its
  // number, and no tops are kept (a list of a million rows keeps 4 MB less).
  void setUniformRowHeight(int height);
  // The owner answers where the rows are (see RowTops) and gives new tops
  // whenever its rows change; no tops are kept here. Between a change of the
  // rows and the new tops, the old ones answer for the rows there are.
  void setRowTops(std::shared_ptr<const RowTops> tops);
  // Lays every row out again: the heights changed without the model saying so.
  void invalidateRows();
  // The heights follow the viewport's width (wrapped text): a change of width
  // lays every row out again.
  void setHeightsFollowWidth(bool follow) { heightsFollowWidth_ = follow; }
  // Rows as wide as this (at least the viewport's width; 0 is the viewport's
  // width), scrolled sideways by the horizontal scroll bar when wider.
  void setContentWidth(int width);
  int contentWidth() const { return contentWidth_; }
  // A row whose data changes keeps its height (the height follows what makes
  // the row itself, not its data): a change of many rows' data lays out nothing.
  void setChangedRowsKeepHeights(bool keep) { changedKeepHeights_ = keep; }

  void setModel(QAbstractItemModel* model) override;
  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;
  void doItemsLayout() override;
  void reset() override;

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  bool isIndexHidden(const QModelIndex&) const override { return false; }
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  QSize viewportSizeHint() const override;
  void paintEvent(QPaintEvent* e) override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* e) override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
  void resizeEvent(QResizeEvent* e) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

 private:
  int rowCount() const;
  QModelIndex rowIndex(int row) const;
  bool rowEnabled(int row) const;
  // Enabled and selectable: a row the keys move the cursor to.
  bool cursorCanRest(int row) const;
  int heightOf(int row) const;
  // The rows' tops, laid out again in full when stale.
  const std::vector<int>& tops() const;
  // Whether a top is kept per row (neither uniform nor answered by the owner).
  bool keepsTops() const { return uniform_ == 0 && !rowTops_; }
  // A row's top in content coordinates; rowCount()'s is the rows' height.
  int topOf(int row) const {
    return uniform_ > 0 ? row * uniform_ : rowTops_ ? rowTops_->top(row) : tops()[row];
  }
  int rowHeight(int row) const { return uniform_ > 0 ? uniform_ : topOf(row + 1) - topOf(row); }
  // A row's width: the content width, at least the viewport's.
  int shownRowWidth() const;
  // The row under a content y, -1 outside the rows.
  int rowAt(int y) const;
  // What the model reports, applied to the tops before the view's own
  // handlers look at them (they are connected first).
  void insertRows(int first, int last);
  void removeRows(int first, int last);
  // Rows [first, last] laid out again where they are; the rows after them move.
  void relayoutRows(int first, int last);
  void setHovered(const QModelIndex& index);

  std::function<int(int)> height_;
  int uniform_ = 0;                         // every row's height, when set; tops_ is not kept
  std::shared_ptr<const RowTops> rowTops_;  // the owner's answer, when set; tops_ is not kept
  mutable std::vector<int> tops_{0};        // row r spans [tops_[r], tops_[r + 1])
  mutable bool stale_ = true;
  bool changedKeepHeights_ = false;
  bool heightsFollowWidth_ = false;
  int contentWidth_ = 0;
  QPersistentModelIndex hovered_;
  QList<QMetaObject::Connection> connections_;
};

}  // namespace larkspire::views::kit
