#pragma once

// A list model of a number of rows whose content the view's delegate reads
// straight from the window's state: the blame lines, the compared files and
// the compared diff rows. reset runs only when the caller's key moved, so
// the scroll position survives every other sync.

#include <QAbstractListModel>
#include <cstdint>
#include <functional>

namespace larkspire::views {

class CountedRows : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  // Sets the row count and tells the view, when key differs from the last.
  void reset(int rows, uint64_t key) {
    if (key == key_ && rows == rows_) return;
    beginResetModel();
    rows_ = rows;
    key_ = key;
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : rows_;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::ToolTipRole && tooltip && index.isValid()) return tooltip(index.row());
    return {};
  }
  // The tooltip of a row.
  std::function<QString(int)> tooltip;

 private:
  int rows_ = 0;
  uint64_t key_ = ~uint64_t(0);
};

}  // namespace larkspire::views
