/*
 * A list view that computes where its rows are instead of using QListView's own layout. Row
 * positions come from a uniform height, from a shared RowTops object, or from tops_, a running sum
 * of measured heights. Model signals patch tops_ in place where they can and otherwise mark it
 * stale, and tops() rebuilds it when next asked. Hit tests, scrolling, cursor keys, selection and
 * painting all work from these positions, and most overrides therefore call QAbstractItemView
 * directly.
 */
#include "views/kit/row_list_view.h"

#include <QAbstractItemDelegate>
#include <QAccessible>
#include <QHoverEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

namespace larkspire::views::kit {

RowListView::RowListView(QWidget* parent) : QListView(parent) {
  setVerticalScrollMode(ScrollPerPixel);
  setHorizontalScrollMode(ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// The three setters for row heights exclude one another, so each clears what the others set. With
// an empty function here the delegate's size hints decide.
void RowListView::setRowHeight(std::function<int(int row)> height) {
  height_ = std::move(height);
  uniform_ = 0;
  rowTops_ = nullptr;
  invalidateRows();
}

void RowListView::setUniformRowHeight(int height) {
  height_ = nullptr;
  // At least 1, because rowAt divides by this value and 0 means that the rows are not uniform.
  uniform_ = std::max(1, height);
  rowTops_ = nullptr;
  tops_ = {0};
  invalidateRows();
}

void RowListView::setRowTops(std::shared_ptr<const RowTops> tops) {
  height_ = nullptr;
  uniform_ = 0;
  rowTops_ = std::move(tops);
  tops_ = {0};
  // The assignment above keeps the old capacity; this asks for the memory of a long list to be
  // given back.
  tops_.shrink_to_fit();
  invalidateRows();
}

void RowListView::setContentWidth(int width) {
  width = std::max(0, width);
  if (width == contentWidth_) return;
  contentWidth_ = width;
  // The range of the horizontal scroll bar depends on the content width, so it is brought up to
  // date before the repaint.
  updateGeometries();
  viewport()->update();
}

int RowListView::shownRowWidth() const {
  // Rows fill the viewport at least: a content width of 800 in a viewport of 500 gives 800, one of
  // 0 gives 500.
  return std::max(contentWidth_, viewport()->width());
}

void RowListView::invalidateRows() {
  // Nothing is measured yet. The rows are measured in the delayed layout, or sooner if something
  // asks for tops() first.
  stale_ = true;
  scheduleDelayedItemsLayout();
}

void RowListView::setModel(QAbstractItemModel* model) {
  // Signals of the previous model must no longer change the tops, which will describe the new one.
  for (const QMetaObject::Connection& c : connections_) disconnect(c);
  connections_.clear();
  stale_ = true;
  hovered_ = QPersistentModelIndex();
  // Connected before the base view's own handlers, so that the tops already
  // follow the model when those ask where rows are.
  if (model) {
    auto ours = [this](const QModelIndex& parent) { return parent == rootIndex(); };
    connections_ = {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this, ours](const QModelIndex& parent, int first, int last) {
                  if (ours(parent)) insertRows(first, last);
                }),
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this, ours](const QModelIndex& parent, int first, int last) {
                  if (ours(parent)) removeRows(first, last);
                }),
        connect(model, &QAbstractItemModel::rowsMoved, this,
                [this, ours](const QModelIndex& from, int first, int last, const QModelIndex& to,
                             int destination) {
                  if (!ours(from) || !ours(to)) return;
                  // The moved rows and those they passed change places; the
                  // rows' total does not change.
                  const int low = std::min(first, destination);
                  // The destination is the row before which the block goes, counted before the
                  // move. Moving rows 2 to 3 before row 6 affects rows 2 to 5; moving rows 5 to 6
                  // before row 1 affects rows 1 to 6.
                  const int high = std::max(last, destination - 1);
                  relayoutRows(low, high);
                }),
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { invalidateRows(); }),
        connect(model, &QAbstractItemModel::modelReset, this, [this] { invalidateRows(); }),
    };
  }
  QAbstractItemView::setModel(model);
}

int RowListView::rowCount() const {
  return model() ? model()->rowCount(rootIndex()) : 0;
}

QModelIndex RowListView::rowIndex(int row) const {
  return model()->index(row, 0, rootIndex());
}

bool RowListView::rowEnabled(int row) const {
  return (model()->flags(rowIndex(row)) & Qt::ItemIsEnabled) != 0;
}

// Stricter than rowEnabled: a row that is enabled but not selectable, such as a header, is passed
// over by the keys.
bool RowListView::cursorCanRest(int row) const {
  const Qt::ItemFlags flags = model()->flags(rowIndex(row));
  return (flags & Qt::ItemIsEnabled) && (flags & Qt::ItemIsSelectable);
}

int RowListView::heightOf(int row) const {
  if (height_) return std::max(0, height_(row));
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QModelIndex index = rowIndex(row);
  // Negative heights count as 0 here and above, so the tops never decrease, which the binary
  // search in rowAt needs.
  return std::max(0, itemDelegateForIndex(index)->sizeHint(option, index).height());
}

// Holds one entry more than there are rows: heights 20, 30 and 10 give 0, 20, 50, 60, where the
// last is the total height. The size check also catches a row count that changed before its signal
// reached this view.
const std::vector<int>& RowListView::tops() const {
  const int n = rowCount();
  if (stale_ || tops_.size() != static_cast<size_t>(n) + 1) {
    tops_.assign(static_cast<size_t>(n) + 1, 0);
    for (int r = 0; r < n; ++r) tops_[r + 1] = tops_[r] + heightOf(r);
    stale_ = false;
  }
  return tops_;
}

int RowListView::rowAt(int y) const {
  // With a height of 24, y 50 falls in row 2, which covers 48 to 71. Positions above the first row
  // or past the last give -1.
  if (uniform_ > 0) return y < 0 || y >= topOf(rowCount()) ? -1 : y / uniform_;
  if (rowTops_) {
    const int n = rowCount();
    return y < 0 || y >= topOf(n) ? -1 : std::clamp(rowTops_->rowAt(y), 0, n - 1);
  }
  const std::vector<int>& t = tops();
  if (y < 0 || y >= t.back()) return -1;
  // Finds the last row whose top is at or above y. With tops 0, 20, 50, 60, y 20 gives row 1. A
  // row of height 0 shares its top with the next one and is thus skipped.
  return static_cast<int>(std::upper_bound(t.begin(), t.end(), y) - t.begin()) - 1;
}

void RowListView::insertRows(int first, int last) {
  const size_t count = static_cast<size_t>(last - first + 1);
  if (!keepsTops()) {
    // Nothing kept to follow.
  } else if (stale_ || tops_.size() + count != static_cast<size_t>(rowCount()) + 1) {
    // The model already has the new rows when this runs. If the kept tops do not match the count
    // from before, they missed a change and cannot be patched.
    stale_ = true;
  } else {
    // Inserting a row of height 10 at 1 into 0, 20, 50 first gives 0, 20, 0, 50, then 0, 20, 30,
    // 50 once it is measured, and last 0, 20, 30, 60 when the later tops move down by 10.
    tops_.insert(tops_.begin() + first + 1, count, 0);
    for (int r = first; r <= last; ++r) tops_[r + 1] = tops_[r] + heightOf(r);
    const int added = tops_[last + 1] - tops_[first];
    for (size_t i = static_cast<size_t>(last) + 2; i < tops_.size(); ++i) tops_[i] += added;
  }
  scheduleDelayedItemsLayout();
}

void RowListView::removeRows(int first, int last) {
  const size_t count = static_cast<size_t>(last - first + 1);
  if (!keepsTops()) {
    // Nothing kept to follow.
  } else if (stale_ || tops_.size() != static_cast<size_t>(rowCount()) + count + 1) {
    stale_ = true;
  } else {
    // Must be read before the erase, which drops the bottom edge of the last removed row. Taking
    // row 1 out of 0, 20, 30, 60 removes 10 and leaves 0, 20, 50.
    const int removed = tops_[last + 1] - tops_[first];
    tops_.erase(tops_.begin() + first + 1, tops_.begin() + last + 2);
    for (size_t i = static_cast<size_t>(first) + 1; i < tops_.size(); ++i) tops_[i] -= removed;
  }
  // A persistent index moves along with its row, but the pointer stays where it is, so a hovered
  // row at or after the gap is forgotten until the next hover event.
  if (hovered_.isValid() && hovered_.row() >= first) hovered_ = QPersistentModelIndex();
  scheduleDelayedItemsLayout();
}

void RowListView::relayoutRows(int first, int last) {
  const int n = rowCount();
  first = std::max(first, 0);
  last = std::min(last, n - 1);
  if (keepsTops() && !stale_ && tops_.size() == static_cast<size_t>(n) + 1 && first <= last) {
    // The old bottom edge of the range. If a row in it grows from 30 to 45, the tops after the
    // range move by 15; if the sum stays the same, as after a move, they are left alone.
    const int before = tops_[last + 1];
    for (int r = first; r <= last; ++r) tops_[r + 1] = tops_[r] + heightOf(r);
    if (const int moved = tops_[last + 1] - before; moved != 0) {
      for (size_t i = static_cast<size_t>(last) + 2; i < tops_.size(); ++i) tops_[i] += moved;
    }
  }
  scheduleDelayedItemsLayout();
}

void RowListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                              const QList<int>& roles) {
  // Measuring is skipped when changedKeepHeights_ is set or the change lies under another parent;
  // the base view is told of the change in either case.
  if (!changedKeepHeights_ && topLeft.isValid() && bottomRight.isValid() &&
      topLeft.parent() == rootIndex()) {
    relayoutRows(topLeft.row(), bottomRight.row());
  }
  QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void RowListView::rowsInserted(const QModelIndex& parent, int start, int end) {
  QAbstractItemView::rowsInserted(parent, start, end);  // the tops followed already
}

void RowListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
  // Goes past QListView, whose item positions this view does not use.
  QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

void RowListView::resizeEvent(QResizeEvent* e) {
  // A width moves no row unless the heights follow it.
  if (heightsFollowWidth_ && keepsTops() && e->size().width() != e->oldSize().width()) {
    // Marked before the base call, which updates the scroll ranges and so needs the new heights.
    stale_ = true;
  }
  QAbstractItemView::resizeEvent(e);
}

// The accessibility events the list sends, with the row as the child.
void RowListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  if (QAccessible::isActive() && current.isValid() && hasFocus()) {
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(current.row());
    QAccessible::updateAccessibility(&event);
  }
  QAbstractItemView::currentChanged(current, previous);
}

void RowListView::selectionChanged(const QItemSelection& selected,
                                   const QItemSelection& deselected) {
  // Listing the indexes of a large selection takes time, so it is done only while accessibility is
  // in use.
  if (QAccessible::isActive()) {
    for (const auto& [indexes, kind] :
         {std::pair{selected.indexes(), QAccessible::SelectionAdd},
          std::pair{deselected.indexes(), QAccessible::SelectionRemove}}) {
      for (const QModelIndex& index : indexes) {
        // One event per row: cells of other columns or under other parents are left out.
        if (index.parent() != rootIndex() || index.column() != 0) continue;
        QAccessibleEvent event(this, kind);
        event.setChild(index.row());
        QAccessible::updateAccessibility(&event);
      }
    }
  }
  QAbstractItemView::selectionChanged(selected, deselected);
}

void RowListView::doItemsLayout() {
  // Brings the tops up to date first, since the base layout goes on to update the scroll ranges
  // from them.
  if (keepsTops()) tops();
  QAbstractItemView::doItemsLayout();
}

void RowListView::reset() {
  stale_ = true;
  hovered_ = QPersistentModelIndex();
  QAbstractItemView::reset();
}

int RowListView::verticalOffset() const {
  return verticalScrollBar()->value();
}

int RowListView::horizontalOffset() const {
  return horizontalScrollBar()->value();
}

// In viewport coordinates: a row whose top is 500 in a list scrolled by 460 is at y 40. An index
// that is not a row of this list gets an empty rectangle.
QRect RowListView::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() ||
      index.column() != 0 || index.row() >= rowCount()) {
    return {};
  }
  const int row = index.row();
  return {-horizontalOffset(), topOf(row) - verticalOffset(), shownRowWidth(), rowHeight(row)};
}

QModelIndex RowListView::indexAt(const QPoint& point) const {
  // Rows are at least as wide as the viewport, so x needs only to lie inside it and the horizontal
  // offset plays no part.
  if (point.x() < 0 || point.x() >= viewport()->width()) return {};
  const int row = rowAt(point.y() + verticalOffset());
  return row < 0 ? QModelIndex() : rowIndex(row);
}

void RowListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid() || index.parent() != rootIndex() || index.row() >= rowCount()) return;
  // The scroll range follows rows that came or went in this turn. Only the
  // vertical offset moves: the cursor going down a wide list keeps its
  // columns in view.
  executeDelayedItemsLayout();
  const int top = topOf(index.row());
  const int height = rowHeight(index.row());
  const int shown = viewport()->height();
  QScrollBar* bar = verticalScrollBar();
  int to = bar->value();
  switch (hint) {
    case PositionAtTop:
      to = top;
      break;
    case PositionAtBottom:
      to = top + height - shown;
      break;
    case PositionAtCenter:
      to = top + (height - shown) / 2;
      break;
    case EnsureVisible:
      if (top < to) {
        to = top;
      } else if (top + height > to + shown) {
        // A row of 30 with its top at 200 scrolls a viewport of 100 to 130, just enough to show
        // its end. A row of 150 there gives 200: when it cannot fit, its top is what shows.
        to = std::min(top, top + height - shown);
      }
      break;
  }
  // The scroll bar limits the value to its range, so targets before the start or past the end need
  // no check above.
  bar->setValue(to);
}

QModelIndex RowListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
  const int n = rowCount();
  if (n == 0) return {};
  // The nearest row from `from` in the direction of `step` the cursor can
  // rest on, -1 if none: the keys pass over headers as over disabled rows.
  auto enabledFrom = [&](int from, int step) {
    for (int r = from; r >= 0 && r < n; r += step) {
      if (cursorCanRest(r)) return r;
    }
    return -1;
  };
  const QModelIndex current = currentIndex();
  // Without a usable current row, any key goes to the first row that can take the cursor.
  if (!current.isValid() || current.parent() != rootIndex() || current.row() >= n) {
    const int first = enabledFrom(0, 1);
    return first < 0 ? QModelIndex() : rowIndex(first);
  }
  const int row = current.row();
  const int shown = viewport()->height();
  int to = row;
  switch (action) {
    case MoveUp:
    case MovePrevious:
      to = enabledFrom(row - 1, -1);
      break;
    case MoveDown:
    case MoveNext:
      to = enabledFrom(row + 1, 1);
      break;
    case MovePageUp: {
      // Aims at the row that is at the top when the current one is at the bottom. With rows of 20
      // and a viewport of 100, row 10 ends at 220, so y 120 leads to row 6.
      const int at = rowAt(std::max(0, topOf(row + 1) - shown));
      to = at >= 0 && at < row ? enabledFrom(at, 1) : enabledFrom(row - 1, -1);
      // The search runs back down towards the current row. If it finds nothing before that, the
      // cursor goes to the nearest row above instead, so the key does not stick at a run of
      // headers.
      if (to >= row) to = enabledFrom(row - 1, -1);
      break;
    }
    case MovePageDown: {
      // The mirror of paging up: from row 10, y 299 leads to row 14. The limit is the last pixel
      // of the list, as rowAt gives -1 past it.
      const int at = rowAt(std::min(topOf(n) - 1, topOf(row) + shown - 1));
      to = at > row ? enabledFrom(at, -1) : enabledFrom(row + 1, 1);
      if (to <= row) to = enabledFrom(row + 1, 1);
      break;
    }
    case MoveHome:
      to = enabledFrom(0, 1);
      break;
    case MoveEnd:
      to = enabledFrom(n - 1, -1);
      break;
    case MoveLeft:
    case MoveRight:
      break;
  }
  // At either end, or when no other row qualifies, the cursor stays.
  return to < 0 ? current : rowIndex(to);
}

void RowListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  // A drag upwards or to the left gives a rectangle with negative sides; this puts its corners in
  // order.
  const QRect area = rect.normalized();
  const int n = rowCount();
  QItemSelection selection;
  if (n > 0) {
    const int offset = verticalOffset();
    const int first = rowAt(area.top() + offset);
    const int last = rowAt(area.bottom() + offset);
    // As a click or a drag from a row to a row selects: the rows at both ends
    // must exist and be enabled.
    if (first >= 0 && last >= 0 && rowEnabled(first) && rowEnabled(last)) {
      selection.select(rowIndex(std::min(first, last)), rowIndex(std::max(first, last)));
    }
  }
  // An empty selection is passed on as well, since the command may ask for the old one to be
  // cleared.
  selectionModel()->select(selection, command);
}

QRegion RowListView::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  const int n = rowCount();
  const int offset = verticalOffset();
  const QRect shown = viewport()->rect().adjusted(0, -1, 0, 1);
  for (const QItemSelectionRange& range : selection) {
    // A range that starts after column 0 does not touch the column this list shows.
    if (!range.isValid() || range.parent() != rootIndex() || range.left() > 0) continue;
    const int first = std::max(range.top(), 0);
    const int last = std::min(range.bottom(), n - 1);
    if (first > last) continue;
    const QRect rows(-horizontalOffset(), topOf(first) - offset, shownRowWidth(),
                     topOf(last + 1) - topOf(first));
    // One rectangle covers a whole range, and cutting it to about the viewport keeps the region
    // small for a selection of thousands of rows.
    region += rows & shown;
  }
  return region;
}

QSize RowListView::viewportSizeHint() const {
  return {contentWidth_ > 0 ? contentWidth_ : QAbstractItemView::viewportSizeHint().width(),
          topOf(rowCount())};
}

void RowListView::updateGeometries() {
  const int n = rowCount();
  QScrollBar* bar = verticalScrollBar();
  const int shown = viewport()->height();
  bar->setSingleStep(n > 0 ? std::max(1, rowHeight(0)) : 1);
  bar->setPageStep(shown);
  // Rows of 1000 in total in a viewport of 300 scroll from 0 to 700; rows that fit give a range of
  // 0.
  bar->setRange(0, std::max(0, topOf(n) - shown));
  QScrollBar* across = horizontalScrollBar();
  across->setSingleStep(bar->singleStep());
  across->setPageStep(viewport()->width());
  across->setRange(0, std::max(0, contentWidth_ - viewport()->width()));
  QAbstractItemView::updateGeometries();
}

void RowListView::scrollContentsBy(int dx, int dy) {
  // Shifts the pixels already drawn, so only the strip that comes into view has to be painted.
  viewport()->scroll(dx, dy);
}

void RowListView::setHovered(const QModelIndex& index) {
  if (hovered_ == index) return;
  const QModelIndex before = hovered_;
  hovered_ = index;
  // Only the row that loses the hover and the one that gains it are repainted.
  if (before.isValid()) viewport()->update(visualRect(before));
  if (index.isValid()) viewport()->update(visualRect(index));
}

bool RowListView::viewportEvent(QEvent* e) {
  switch (e->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
      setHovered(indexAt(static_cast<QHoverEvent*>(e)->position().toPoint()));
      break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
      setHovered({});
      break;
    default:
      break;
  }
  return QAbstractItemView::viewportEvent(e);
}

void RowListView::paintEvent(QPaintEvent* e) {
  const int n = rowCount();
  if (n == 0) return;
  const int offset = verticalOffset();
  const int across = horizontalOffset();
  const int width = shownRowWidth();
  const QRect area = e->rect();
  // Painting starts at the first row that touches the exposed area and stops at the first one
  // below it, so its cost does not grow with the length of the list.
  int row = rowAt(std::max(0, area.top() + offset));
  if (row < 0) return;
  QStyleOptionViewItem base;
  initViewItemOption(&base);
  const bool enabled = (base.state & QStyle::State_Enabled) != 0;
  const QModelIndex current = currentIndex();
  const bool focused = (hasFocus() || viewport()->hasFocus()) && current.isValid();
  const QItemSelectionModel* selected = selectionModel();
  QPainter painter(viewport());
  for (; row < n && topOf(row) - offset <= area.bottom(); ++row) {
    const QModelIndex index = rowIndex(row);
    QStyleOptionViewItem option = base;
    option.rect = QRect(-across, topOf(row) - offset, width, rowHeight(row));
    if (selected && selected->isSelected(index)) option.state |= QStyle::State_Selected;
    // In a disabled view the rows keep the disabled look of the base option; otherwise the model's
    // flags decide for each row.
    if (enabled) {
      const bool rowOn = (model()->flags(index) & Qt::ItemIsEnabled) != 0;
      option.state.setFlag(QStyle::State_Enabled, rowOn);
      option.palette.setCurrentColorGroup(rowOn ? QPalette::Normal : QPalette::Disabled);
    }
    if (focused && index == current) option.state |= QStyle::State_HasFocus;
    // Sets the flag for the hovered row and clears it for the others, whatever the base option
    // held.
    option.state.setFlag(QStyle::State_MouseOver, hovered_ == index);
    itemDelegateForIndex(index)->paint(&painter, option, index);
  }
}

}  // namespace larkspire::views::kit
