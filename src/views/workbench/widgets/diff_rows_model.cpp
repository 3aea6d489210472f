#include "views/workbench/widgets/diff_rows_model.h"

#include <QByteArray>
#include <algorithm>
#include <string>
#include <utility>

#include "views/kit/keyed_list_model.h"
#include "views/kit/shown_text.h"
#include "views/workbench/diff_body.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

// A row's place in the diff's order: a header before its hunk's lines.
std::pair<int, int> placeOf(const diffRowRef& r) {
  return {r.Index, r.LineIndex};
}

// Past this many ranges the update is told as one layout change.
constexpr size_t kMostRanges = 64;

}  // namespace

DiffRowsModel::DiffRowsModel(const WorkbenchPart& part, QObject* parent)
    : QAbstractListModel(parent),
      part_(part),
      rows_(std::make_shared<const diffRowStore>()),
      shown_(rows_.get()) {}

diffRowRef DiffRowsModel::row(int i) const {
  const auto at = static_cast<size_t>(i);
  return partWayShown_ ? partWay_.at(at) : shown_->at(at);
}

int DiffRowsModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(partWayShown_ ? partWay_.size() : shown_->size());
}

QVariant DiffRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const diffRowRef r = row(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return kit::shownText(diffRowText(part_.gitDiff, r));
    case kit::KeyRole: {
      const std::string k = diffRowKey(r);
      return QByteArray(k.data(), static_cast<qsizetype>(k.size()));
    }
    default:
      return {};
  }
}

bool DiffRowsModel::setRows(std::shared_ptr<const diffRowStore> rows, uint64_t revision) {
  if (applied_ && revision_ == revision) return false;
  applied_ = true;
  revision_ = revision;
  apply(rows ? std::move(rows) : std::make_shared<const diffRowStore>());
  return true;
}

void DiffRowsModel::apply(std::shared_ptr<const diffRowStore> next) {
  // The views see the previous rows until each signal tells them otherwise;
  // they are let go when the update is told.
  const std::shared_ptr<const diffRowStore> previous = std::exchange(rows_, std::move(next));
  const diffRowStore& old = *previous;
  const diffRowStore& rows = *rows_;
  if (old.empty() || rows.empty() || !old.inOrder() || !rows.inOrder()) {
    beginResetModel();
    shown_ = &rows;
    endResetModel();
    return;
  }
  // One walk: the old rows not among the new ones, the new ones not among
  // the old, each as ascending ranges; a survivor whose kind changed counts
  // as a changed value.
  std::vector<std::pair<int, int>> removed, inserted;
  int firstChanged = -1, lastChanged = -1;
  auto extend = [](std::vector<std::pair<int, int>>& ranges, int at) {
    if (!ranges.empty() && ranges.back().second + 1 == at) {
      ranges.back().second = at;
    } else {
      ranges.emplace_back(at, at);
    }
  };
  // Both are read in turn, so a per-hunk store finds each row's hunk by
  // stepping rather than searching.
  size_t i = 0, j = 0;
  auto a = old.begin();
  auto b = rows.begin();
  while (i < old.size() || j < rows.size()) {
    if (j == rows.size() || (i < old.size() && placeOf(*a) < placeOf(*b))) {
      extend(removed, static_cast<int>(i++));
      ++a;
    } else if (i == old.size() || placeOf(*b) < placeOf(*a)) {
      extend(inserted, static_cast<int>(j++));
      ++b;
    } else {
      if (!(*a == *b)) {
        if (firstChanged < 0) firstChanged = static_cast<int>(j);
        lastChanged = static_cast<int>(j);
      }
      ++i, ++a;
      ++j, ++b;
    }
  }
  if (removed.size() + inserted.size() > kMostRanges) {
    // Each persistent index moves to its row's new place, or dies with it.
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<int> moved;  // each one's new row, -1 when it went
    moved.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& p : before) {
      const diffRowRef r = old[static_cast<size_t>(p.row())];
      auto at = std::lower_bound(
          rows.begin(), rows.end(), r,
          [](const diffRowRef& a, const diffRowRef& b) { return placeOf(a) < placeOf(b); });
      const bool kept = at != rows.end() && placeOf(*at) == placeOf(r);
      moved.push_back(kept ? static_cast<int>(at - rows.begin()) : -1);
    }
    shown_ = &rows;
    QModelIndexList after;  // made once the new rows are counted
    after.reserve(before.size());
    for (int row : moved) after.push_back(row < 0 ? QModelIndex() : index(row));
    changePersistentIndexList(before, after);
    emit layoutChanged();
  } else if (!removed.empty() || !inserted.empty()) {
    // Removals back to front (earlier rows keep their numbers), then
    // insertions front to back (each lands where it stays), on a copy the
    // views read between the signals.
    partWay_.assign(old.begin(), old.end());
    partWayShown_ = true;
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
      beginRemoveRows({}, it->first, it->second);
      partWay_.erase(partWay_.begin() + it->first, partWay_.begin() + it->second + 1);
      endRemoveRows();
    }
    for (const auto& [first, last] : inserted) {
      beginInsertRows({}, first, last);
      partWay_.insert(partWay_.begin() + first, rows.begin() + first, rows.begin() + last + 1);
      endInsertRows();
    }
    partWayShown_ = false;
    shown_ = &rows;
    std::vector<diffRowRef>().swap(partWay_);  // the copy goes
  }
  shown_ = &rows;  // survivors take their new kind
  if (firstChanged >= 0) emit dataChanged(index(firstChanged), index(lastChanged));
}

}  // namespace larkspire::views
