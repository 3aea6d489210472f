#pragma once

// The list model of the diff body's unified rows. The rows come in the
// diff's order, hunk by hunk and line by line, so an update is worked out by
// one walk over the rows shown and the new ones side by side: what went and
// what came are told to the views as removals and insertions (or, when they
// are scattered, as one layout change that moves the persistent indexes),
// so the cursor and scroll survive a collapse toggle or "Load all". The rows
// hold no text; it is read from the part's diff. The rows are the part's own,
// shared and never changed in place: the model keeps the previous ones only
// while it works out an update from them.

#include <QAbstractListModel>
#include <cstdint>
#include <memory>
#include <vector>

#include "views/framework/diff_rows.h"

namespace larkspire::views {

struct WorkbenchPart;

class DiffRowsModel : public QAbstractListModel {
 public:
  DiffRowsModel(const WorkbenchPart& part, QObject* parent);

  // Whether the rows of this revision are the ones shown.
  bool shows(uint64_t revision) const { return applied_ && revision_ == revision; }
  // Applies rows unless revision is the one shown (false then, nothing
  // touched).
  bool setRows(std::shared_ptr<const diffRowStore> rows, uint64_t revision);

  diffRowRef row(int i) const;
  // The rows of the hunk headers shown, in order.
  std::vector<int> headerRows() const { return shown_->headerRows(); }
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  void apply(std::shared_ptr<const diffRowStore> rows);

  const WorkbenchPart& part_;
  bool applied_ = false;
  uint64_t revision_ = 0;
  std::shared_ptr<const diffRowStore> rows_;
  // What the views are told is there: rows_, the previous rows until an
  // update is told, or (partWayShown_) the rows part-way through an update
  // told as removals and insertions.
  const diffRowStore* shown_;
  std::vector<diffRowRef> partWay_;
  bool partWayShown_ = false;
};

}  // namespace larkspire::views
