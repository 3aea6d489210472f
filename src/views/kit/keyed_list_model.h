#pragma once

// A list model for the virtual lists of a window (changes, history, diff
// rows). The screen hands it the whole row vector its part rebuilt; the model
// works out by each row's key what was removed, inserted, moved or changed and
// tells the views just that, so selection, current index and scroll position
// survive a reload. A rebuild whose rows did not change emits nothing. Rows
// can also come ready with their hashes and plan, worked out on a worker
// thread (keyed_rows.h), leaving the main thread only the signals.

#include <QAbstractListModel>
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "views/framework/free_off_main.h"
#include "views/framework/key_hash.h"
#include "views/framework/keyed_rows.h"
#include "views/kit/shown_text.h"

namespace larkspire::views::kit {

// Roles beyond Qt's: the row's stable key, as its exact bytes (QByteArray).
inline constexpr int KeyRole = Qt::UserRole + 1;

// The key bookkeeping of KeyedListModel, shared by every row type: the
// digest of the rows shown (their key and value hashes and the index over
// the keys) and the application of a plan's layout change or reset.
class KeyedListModelBase : public QAbstractListModel {
  Q_OBJECT

 public:
  // -1 when absent. Answers for the rows of the last completed setRows.
  int indexOfKey(const std::string& key) const;
  // The digest of the rows shown: what an update prepared off the main
  // thread plans from.
  const std::shared_ptr<const KeyedDigest>& digest() const { return digest_; }
  // Whether the rows of this revision are the ones shown.
  bool shows(uint64_t revision) const { return applied_ && revision_ == revision; }

 protected:
  explicit KeyedListModelBase(QObject* parent = nullptr);

  // Whether rows of this revision are to be applied at all.
  bool takeRevision(uint64_t revision);
  // Makes the digest the model's; the rows must already be in place.
  void commitDigest(std::shared_ptr<const KeyedDigest> digest) { digest_ = std::move(digest); }
  // Applies rows that moved (and any others that came or went) as one layout
  // change: persistent indexes follow their rows, those of removed rows die.
  void relayout(const KeyedPlan& p, std::shared_ptr<const KeyedDigest> digest,
                const std::function<void()>& storeRows);
  void reset(std::shared_ptr<const KeyedDigest> digest, const std::function<void()>& storeRows);

 private:
  bool applied_ = false;
  uint64_t revision_ = 0;
  std::shared_ptr<const KeyedDigest> digest_;
};

template <class Row>
class KeyedListModel : public KeyedListModelBase {
 public:
  using KeyFn = std::function<std::string(const Row&)>;
  using LabelFn = std::function<std::string(const Row&)>;
  // keyHash of the row's key; rows that can hash their key without building
  // it give one, so a rebuild of many rows allocates no key strings.
  using KeyHashFn = std::function<uint64_t(const Row&)>;
  KeyedListModel(KeyFn key, LabelFn label, QObject* parent = nullptr, KeyHashFn hash = {})
      : KeyedListModelBase(parent),
        key_(std::move(key)),
        label_(std::move(label)),
        hash_(hash ? std::move(hash) : [this](const Row& r) { return keyHash(key_(r)); }) {}

  // Applies rows unless revision equals the last applied one (false then,
  // nothing touched). Their values are compared row by row.
  bool setRows(std::vector<Row> rows, uint64_t revision) {
    if (!takeRevision(revision)) return false;
    applyRows(std::move(rows));
    return true;
  }

  // Applies rows made ready off the main thread (prepareKeyedUpdate, with
  // the model's key hash), as setRows does. Their plan holds only while the
  // model still shows the rows of its base; otherwise the model plans again
  // from the two digests, comparing integers, and rows only where the rows
  // shown came without value hashes.
  bool setRows(KeyedUpdate<Row> update, uint64_t revision) {
    if (!takeRevision(revision)) return false;
    if (!update.digest) {
      applyRows(std::move(update.rows));
      return true;
    }
    if (!update.base || update.base != digest()) {
      update.plan = planKeyedRows(*digest(), *update.digest);
    }
    apply(update.plan, std::move(update.digest), std::move(update.rows));
    return true;
  }

  // Rows replaced by a single update past this many are freed off the main
  // thread; only for rows that may be destroyed on any thread.
  void setFreesRowsOffThread(size_t from) { freeFrom_ = from; }

  const Row& row(int i) const { return rows_.at(static_cast<size_t>(i)); }
  const std::vector<Row>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const Row& r = rows_[static_cast<size_t>(index.row())];
    switch (role) {
      case Qt::DisplayRole:
      case Qt::AccessibleTextRole:
        return shownText(label_(r));
      case KeyRole: {
        // From the row, not the digest: during an edit's signals the digest
        // still describes the rows before the update.
        const std::string k = key_(r);
        return QByteArray(k.data(), static_cast<qsizetype>(k.size()));
      }
      default:
        return {};
    }
  }

 private:
  // Rows that come without hashes: their keys hashed here.
  void applyRows(std::vector<Row> rows) {
    std::vector<uint64_t> keys;
    keys.reserve(rows.size());
    for (const Row& r : rows) keys.push_back(hash_(r));
    auto digest = std::make_shared<const KeyedDigest>(digestOf(std::move(keys), {}));
    const KeyedPlan p = planKeyedRows(*this->digest(), *digest);
    apply(p, std::move(digest), std::move(rows));
  }

  void apply(const KeyedPlan& p, std::shared_ptr<const KeyedDigest> digest, std::vector<Row> rows) {
    switch (p.step) {
      case KeyedStep::Unchanged:
        commitDigest(std::move(digest));
        release(std::move(rows));
        break;
      case KeyedStep::SameKeys: {
        const auto [first, last] = p.valuesKnown ? knownSpan(p.changed) : changedSpan(rows);
        rows_.swap(rows);
        commitDigest(std::move(digest));
        release(std::move(rows));
        if (first >= 0) emit dataChanged(index(first), index(last));
        break;
      }
      case KeyedStep::Edit:
        edit(p, std::move(digest), std::move(rows));
        break;
      case KeyedStep::Relayout:
        relayout(p, std::move(digest), [&] { rows_.swap(rows); });
        release(std::move(rows));
        break;
      case KeyedStep::Reset:
        reset(std::move(digest), [&] { rows_.swap(rows); });
        release(std::move(rows));
        break;
    }
  }

  static std::pair<int, int> knownSpan(const std::vector<int>& changed) {
    if (changed.empty()) return {-1, -1};
    return {changed.front(), changed.back()};
  }

  // First and last row whose value differs between rows_ and rows (same keys).
  std::pair<int, int> changedSpan(const std::vector<Row>& rows) const {
    int first = -1, last = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows_[i] == rows[i]) continue;
      if (first < 0) first = static_cast<int>(i);
      last = static_cast<int>(i);
    }
    return {first, last};
  }

  // Removals back to front (earlier rows keep their numbers), then insertions
  // front to back (each lands where it stays), then one dataChanged over the
  // survivors whose value changed. rows_ matches rowCount at every signal.
  void edit(const KeyedPlan& p, std::shared_ptr<const KeyedDigest> digest, std::vector<Row> rows) {
    std::vector<int> compared;  // new rows of survivors with a new value, when not known
    if (!p.valuesKnown) {
      for (size_t i = 0; i < p.oldToNew.size(); ++i) {
        const int j = p.oldToNew[i];
        if (j >= 0 && !(rows_[i] == rows[static_cast<size_t>(j)])) compared.push_back(j);
      }
    }
    const std::vector<int>& changed = p.valuesKnown ? p.changed : compared;
    for (auto it = p.removed.rbegin(); it != p.removed.rend(); ++it) {
      beginRemoveRows({}, it->first, it->second);
      rows_.erase(rows_.begin() + it->first, rows_.begin() + it->second + 1);
      endRemoveRows();
    }
    for (const auto& [first, last] : p.inserted) {
      beginInsertRows({}, first, last);
      if (rows_.empty() && first == 0 && static_cast<size_t>(last) + 1 == rows.size()) {
        rows_.swap(rows);  // every row is new (the first rows shown): taken whole
      } else {
        rows_.insert(rows_.begin() + first, std::make_move_iterator(rows.begin() + first),
                     std::make_move_iterator(rows.begin() + last + 1));
      }
      endInsertRows();
    }
    for (int j : changed) rows_[static_cast<size_t>(j)] = std::move(rows[static_cast<size_t>(j)]);
    commitDigest(std::move(digest));
    release(std::move(rows));
    if (!changed.empty()) emit dataChanged(index(changed.front()), index(changed.back()));
  }

  // Frees rows the model no longer holds, off the main thread when many:
  // freeing them would cost the main thread about as much as the update.
  void release(std::vector<Row> rows) {
    if (freeFrom_ > 0 && rows.size() >= freeFrom_) freeOffMainThread(std::move(rows));
  }

  KeyFn key_;
  LabelFn label_;
  KeyHashFn hash_;
  size_t freeFrom_ = 0;  // 0: on the main thread
  std::vector<Row> rows_;
};

}  // namespace larkspire::views::kit
