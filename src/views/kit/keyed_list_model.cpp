/*
 * Keeps the key digest in step with the rows a derived model holds. Both relayout() and reset()
 * run the caller's storeRows and swap in the new digest between the opening and closing signals,
 * so views hear of completion only once rows and digest agree.
 */
#include "views/kit/keyed_list_model.h"

namespace larkspire::views::kit {

KeyedListModelBase::KeyedListModelBase(QObject* parent)
    : QAbstractListModel(parent), digest_(std::make_shared<const KeyedDigest>()) {}

int KeyedListModelBase::indexOfKey(const std::string& key) const {
  return digest_->index.find(keyHash(key));
}

bool KeyedListModelBase::takeRevision(uint64_t revision) {
  // applied_ lets the first rows in even when their revision is 0, the initial value of revision_.
  if (applied_ && revision == revision_) return false;
  applied_ = true;
  revision_ = revision;
  return true;
}

void KeyedListModelBase::relayout(const KeyedPlan& p, std::shared_ptr<const KeyedDigest> digest,
                                  const std::function<void()>& storeRows) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
  // Read after the signal above, since views may create persistent indexes in answer to it.
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  for (const QModelIndex& i : from) {
    const int j = p.oldToNew[static_cast<size_t>(i.row())];
    to.append(j < 0 ? QModelIndex() : createIndex(j, i.column()));
  }
  storeRows();
  commitDigest(std::move(digest));
  changePersistentIndexList(from, to);
  emit layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
}

void KeyedListModelBase::reset(std::shared_ptr<const KeyedDigest> digest,
                               const std::function<void()>& storeRows) {
  beginResetModel();
  storeRows();
  commitDigest(std::move(digest));
  endResetModel();
}

}  // namespace larkspire::views::kit
