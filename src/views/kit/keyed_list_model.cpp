#include "views/kit/keyed_list_model.h"

#include <algorithm>

namespace larkspire::views::kit {
namespace {

// Beyond this many removed and inserted ranges one layout change is cheaper
// than a signal pair (and a shift of the row vector) per range.
constexpr size_t kMaxEditRanges = 64;
// Each range shifts the rows after it; past this many row moves in all one
// relayout (a single pass) is cheaper.
constexpr size_t kMaxEditMoves = 300'000;

// Appends i to the runs of consecutive numbers in runs.
void extendRuns(std::vector<std::pair<int, int>>& runs, int i) {
  if (!runs.empty() && runs.back().second == i - 1) {
    runs.back().second = i;
  } else {
    runs.emplace_back(i, i);
  }
}

}  // namespace

void KeyedListModelBase::Index::reserve(size_t rows) {
  size_t size = 16;
  while (size < rows * 2) size *= 2;
  hashes_.assign(size, 0);
  rows_.assign(size, -1);
}

bool KeyedListModelBase::Index::insert(uint64_t hash, int row) {
  const size_t mask = hashes_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    if (rows_[i] < 0) {
      hashes_[i] = hash;
      rows_[i] = row;
      return true;
    }
    if (hashes_[i] == hash) return false;
  }
}

int KeyedListModelBase::Index::find(uint64_t hash) const {
  if (hashes_.empty()) return -1;
  const size_t mask = hashes_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    if (rows_[i] < 0) return -1;
    if (hashes_[i] == hash) return rows_[i];
  }
}

int KeyedListModelBase::indexOfKey(const std::string& key) const {
  return index_.find(keyHash(key));
}

bool KeyedListModelBase::takeRevision(uint64_t revision) {
  if (applied_ && revision == revision_) return false;
  applied_ = true;
  revision_ = revision;
  return true;
}

KeyedListModelBase::Plan KeyedListModelBase::plan(std::vector<uint64_t> keys) const {
  Plan p;
  // The common reload: the same keys in the same order, no hashing needed.
  if (keys == keys_) {
    p.step = Step::SameKeys;
    return p;
  }
  p.keys = std::move(keys);
  p.index.reserve(p.keys.size());
  for (size_t i = 0; i < p.keys.size(); ++i) {
    // The first of repeated keys answers indexOfKey.
    p.unique = p.index.insert(p.keys[i], static_cast<int>(i)) && p.unique;
  }
  if (duplicated_ || !p.unique) {
    p.step = Step::Reset;
    return p;
  }

  std::vector<char> survives(p.keys.size(), 0);  // per new row: it was there before
  p.oldToNew.resize(keys_.size());
  bool moved = false;
  int lastNew = -1;
  for (size_t i = 0; i < keys_.size(); ++i) {
    const int j = p.index.find(keys_[i]);
    p.oldToNew[i] = j;
    if (j < 0) {
      extendRuns(p.removed, static_cast<int>(i));
      continue;
    }
    survives[static_cast<size_t>(j)] = 1;
    moved = moved || j < lastNew;
    lastNew = j;
  }
  for (size_t j = 0; j < p.keys.size(); ++j) {
    if (!survives[j]) extendRuns(p.inserted, static_cast<int>(j));
  }
  const size_t ranges = p.removed.size() + p.inserted.size();
  const bool scattered =
      ranges > kMaxEditRanges || ranges * std::max(keys_.size(), p.keys.size()) > kMaxEditMoves;
  p.step = moved || scattered ? Step::Relayout : Step::Edit;
  return p;
}

void KeyedListModelBase::commitKeys(Plan& p) {
  keys_ = std::move(p.keys);
  index_ = std::move(p.index);
  duplicated_ = !p.unique;
}

void KeyedListModelBase::relayout(Plan& p, const std::function<void()>& storeRows) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  for (const QModelIndex& i : from) {
    const int j = p.oldToNew[static_cast<size_t>(i.row())];
    to.append(j < 0 ? QModelIndex() : createIndex(j, i.column()));
  }
  storeRows();
  commitKeys(p);
  changePersistentIndexList(from, to);
  emit layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
}

void KeyedListModelBase::reset(Plan& p, const std::function<void()>& storeRows) {
  beginResetModel();
  storeRows();
  commitKeys(p);
  endResetModel();
}

}  // namespace larkspire::views::kit
