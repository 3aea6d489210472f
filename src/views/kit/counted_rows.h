#pragma once

// A list model of a number of rows whose content the view's delegate reads
// straight from the window's state (the blame lines, the compared files, the
// snapshots, the reflog entries, the rewrite journal). reset runs only when
// the caller's key or the count moved, so the scroll position survives every
// other sync. A row's tooltip, accessible text and display text come from
// the functions set, each empty by default.

#include <QAbstractListModel>
#include <cstdint>
#include <functional>

namespace larkspire::views::kit {

class CountedRows : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  // Sets the row count and tells the view, when the key or count changed.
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
    if (!index.isValid() || index.row() >= rows_) return {};
    const std::function<QString(int)>* text = role == Qt::ToolTipRole          ? &tooltip
                                              : role == Qt::AccessibleTextRole ? &accessible
                                              : role == Qt::DisplayRole        ? &display
                                                                               : nullptr;
    if (text && *text) return (*text)(index.row());
    return {};
  }
  std::function<QString(int)> tooltip;
  std::function<QString(int)> accessible;
  std::function<QString(int)> display;

 private:
  int rows_ = 0;
  uint64_t key_ = ~uint64_t(0);
};

}  // namespace larkspire::views::kit
