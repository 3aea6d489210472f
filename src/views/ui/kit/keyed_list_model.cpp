#include "views/ui/kit/keyed_list_model.h"

namespace larkspire::views::kit {
namespace {

// Beyond this many removed and inserted ranges one layout change is cheaper
// than a signal pair (and a shift of the row vector) per range.
constexpr size_t kMaxEditRanges = 64;

// Appends i to the runs of consecutive numbers in runs.
void extendRuns(std::vector<std::pair<int, int>>& runs, int i) {
  if (!runs.empty() && runs.back().second == i - 1) {
    runs.back().second = i;
  } else {
    runs.emplace_back(i, i);
  }
}

}  // namespace

int KeyedListModelBase::indexOfKey(const std::string& key) const {
  const auto it = index_.find(key);
  return it == index_.end() ? -1 : it->second;
}

bool KeyedListModelBase::takeRevision(uint64_t revision) {
  if (applied_ && revision == revision_) return false;
  applied_ = true;
  revision_ = revision;
  return true;
}

KeyedListModelBase::Plan KeyedListModelBase::plan(std::vector<std::string> keys) const {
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
    p.unique = p.index.emplace(p.keys[i], static_cast<int>(i)).second && p.unique;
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
    const auto it = p.index.find(keys_[i]);
    const int j = it == p.index.end() ? -1 : it->second;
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
  const bool scattered = p.removed.size() + p.inserted.size() > kMaxEditRanges;
  p.step = moved || scattered ? Step::Relayout : Step::Edit;
  return p;
}

void KeyedListModelBase::commitKeys(Plan& p) {
  // The index's views point into the strings of p.keys, whose buffer the move keeps.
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
