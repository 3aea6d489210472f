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

// Each row after the one before it, none twice.
bool inOrder(const std::vector<diffRowRef>& rows) {
  return std::adjacent_find(rows.begin(), rows.end(), [](const diffRowRef& a, const diffRowRef& b) {
           return !(placeOf(a) < placeOf(b));
         }) == rows.end();
}

// Past this many ranges the update is told as one layout change.
constexpr size_t kMostRanges = 64;

}  // namespace

DiffRowsModel::DiffRowsModel(const WorkbenchPart& part, QObject* parent)
    : QAbstractListModel(parent), part_(part) {}

int DiffRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant DiffRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const diffRowRef& r = rows_[static_cast<size_t>(index.row())];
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

bool DiffRowsModel::setRows(const std::vector<diffRowRef>& rows, uint64_t revision) {
  if (applied_ && revision_ == revision) return false;
  applied_ = true;
  revision_ = revision;
  apply(rows);
  return true;
}

void DiffRowsModel::apply(const std::vector<diffRowRef>& rows) {
  if (rows_.empty() || rows.empty() || !inOrder(rows_) || !inOrder(rows)) {
    beginResetModel();
    rows_ = rows;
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
  size_t i = 0, j = 0;
  while (i < rows_.size() || j < rows.size()) {
    if (j == rows.size() || (i < rows_.size() && placeOf(rows_[i]) < placeOf(rows[j]))) {
      extend(removed, static_cast<int>(i++));
    } else if (i == rows_.size() || placeOf(rows[j]) < placeOf(rows_[i])) {
      extend(inserted, static_cast<int>(j++));
    } else {
      if (!(rows_[i] == rows[j])) {
        if (firstChanged < 0) firstChanged = static_cast<int>(j);
        lastChanged = static_cast<int>(j);
      }
      ++i;
      ++j;
    }
  }
  if (removed.size() + inserted.size() > kMostRanges) {
    // Each persistent index moves to its row's new place, or dies with it.
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<int> moved;  // each one's new row, -1 when it went
    moved.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& p : before) {
      const diffRowRef& r = rows_[static_cast<size_t>(p.row())];
      auto at = std::lower_bound(
          rows.begin(), rows.end(), r,
          [](const diffRowRef& a, const diffRowRef& b) { return placeOf(a) < placeOf(b); });
      const bool kept = at != rows.end() && placeOf(*at) == placeOf(r);
      moved.push_back(kept ? static_cast<int>(at - rows.begin()) : -1);
    }
    rows_ = rows;
    QModelIndexList after;  // made once the new rows are counted
    after.reserve(before.size());
    for (int row : moved) after.push_back(row < 0 ? QModelIndex() : index(row));
    changePersistentIndexList(before, after);
    emit layoutChanged();
  } else {
    // Removals back to front (earlier rows keep their numbers), then
    // insertions front to back (each lands where it stays).
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
      beginRemoveRows({}, it->first, it->second);
      rows_.erase(rows_.begin() + it->first, rows_.begin() + it->second + 1);
      endRemoveRows();
    }
    for (const auto& [first, last] : inserted) {
      beginInsertRows({}, first, last);
      rows_.insert(rows_.begin() + first, rows.begin() + first, rows.begin() + last + 1);
      endInsertRows();
    }
  }
  if (firstChanged >= 0) {
    rows_ = rows;  // survivors take their new kind
    emit dataChanged(index(firstChanged), index(lastChanged));
  }
}

}  // namespace larkspire::views
