#pragma once

// A list model of a number of rows whose content the view's delegate reads
// from the window's state: the snapshots and the reflog entries. reset runs
// only when the caller's key moved, so the scroll position survives every
// other sync.

#include <QAbstractListModel>
#include <cstdint>
#include <functional>

namespace larkspire::views {

class RecoveryRows : public QAbstractListModel {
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
    if (role == Qt::ToolTipRole && tooltip) return tooltip(index.row());
    if ((role == Qt::DisplayRole || role == Qt::AccessibleTextRole) && label) {
      return label(index.row());
    }
    return {};
  }
  // The tooltip and the accessible text of a row.
  std::function<QString(int)> tooltip;
  std::function<QString(int)> label;

 private:
  int rows_ = 0;
  uint64_t key_ = ~uint64_t(0);
};

}  // namespace larkspire::views
