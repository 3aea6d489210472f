#pragma once

// A list model for the virtual lists of a window (changes, history, diff
// rows). The screen hands it the whole row vector App rebuilt; the model
// works out by each row's key what was removed, inserted, moved or changed and
// tells the views just that, so selection, current index and scroll position
// survive a reload. A rebuild whose rows did not change emits nothing.

#include <QAbstractListModel>
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "views/framework/key_hash.h"
#include "views/kit/shown_text.h"

namespace larkspire::views::kit {

// Roles beyond Qt's: the row's stable key, as its exact bytes (QByteArray).
inline constexpr int KeyRole = Qt::UserRole + 1;

// The key bookkeeping of KeyedListModel, shared by every row type: the keys of
// the rows shown, a hash index over them and the plan of an update.
class KeyedListModelBase : public QAbstractListModel {
  Q_OBJECT

 public:
  // -1 when absent. Answers for the rows of the last completed setRows.
  int indexOfKey(const std::string& key) const;

 protected:
  using QAbstractListModel::QAbstractListModel;

  enum class Step {
    Unchanged,  // nothing to do: the revision did not move
    SameKeys,   // the same keys in the same order: only values may differ
    Edit,       // removals and insertions, survivors keep their order
    Relayout,   // survivors moved, or too many scattered ranges to signal each
    Reset,      // duplicated keys: no row can be followed
  };
  // Key hash to row: open addressing over a power-of-two table, so an
  // index of 100,000 rows is two flat arrays rather than 100,000 nodes.
  class Index {
   public:
    // False when the hash is there already (the first row keeps it).
    bool insert(uint64_t hash, int row);
    int find(uint64_t hash) const;  // -1 when absent
    void reserve(size_t rows);

   private:
    std::vector<uint64_t> hashes_;
    std::vector<int> rows_;  // -1 for an empty slot
  };
  struct Plan {
    Step step = Step::Unchanged;
    std::vector<uint64_t> keys;  // key hashes of the new rows
    Index index;
    bool unique = true;                         // no key repeats
    std::vector<int> oldToNew;                  // per old row its new row, -1 when removed
    std::vector<std::pair<int, int>> removed;   // old rows, first..last, ascending
    std::vector<std::pair<int, int>> inserted;  // new rows, first..last, ascending
  };

  // Whether rows of this revision are to be applied at all.
  bool takeRevision(uint64_t revision);
  Plan plan(std::vector<uint64_t> keys) const;
  // Makes the plan's keys and index the model's; the rows must already be in place.
  void commitKeys(Plan& p);
  // Applies rows that moved (and any others that came or went) as one layout
  // change: persistent indexes follow their rows, those of removed rows die.
  void relayout(Plan& p, const std::function<void()>& storeRows);
  void reset(Plan& p, const std::function<void()>& storeRows);

 private:
  bool applied_ = false;
  uint64_t revision_ = 0;
  bool duplicated_ = false;     // the current keys repeat (shown after a reset)
  std::vector<uint64_t> keys_;  // key hashes of the rows shown, by row
  Index index_;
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
  // nothing touched).
  bool setRows(std::vector<Row> rows, uint64_t revision) {
    if (!takeRevision(revision)) return false;
    std::vector<uint64_t> keys;
    keys.reserve(rows.size());
    for (const Row& r : rows) keys.push_back(hash_(r));
    Plan p = plan(std::move(keys));
    switch (p.step) {
      case Step::Unchanged:
        break;
      case Step::SameKeys: {
        const auto [first, last] = changedSpan(rows);
        rows_ = std::move(rows);
        if (first >= 0) emit dataChanged(index(first), index(last));
        break;
      }
      case Step::Edit:
        edit(p, std::move(rows));
        break;
      case Step::Relayout:
        relayout(p, [&] { rows_ = std::move(rows); });
        break;
      case Step::Reset:
        reset(p, [&] { rows_ = std::move(rows); });
        break;
    }
    return true;
  }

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
        // From the row, not the key table: during an edit's signals the
        // table still describes the rows before the update.
        const std::string k = key_(r);
        return QByteArray(k.data(), static_cast<qsizetype>(k.size()));
      }
      default:
        return {};
    }
  }

 private:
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
  void edit(Plan& p, std::vector<Row> rows) {
    std::vector<int> changed;  // new rows of survivors with a new value
    for (size_t i = 0; i < p.oldToNew.size(); ++i) {
      const int j = p.oldToNew[i];
      if (j >= 0 && !(rows_[i] == rows[static_cast<size_t>(j)])) changed.push_back(j);
    }
    for (auto it = p.removed.rbegin(); it != p.removed.rend(); ++it) {
      beginRemoveRows({}, it->first, it->second);
      rows_.erase(rows_.begin() + it->first, rows_.begin() + it->second + 1);
      endRemoveRows();
    }
    for (const auto& [first, last] : p.inserted) {
      beginInsertRows({}, first, last);
      rows_.insert(rows_.begin() + first, std::make_move_iterator(rows.begin() + first),
                   std::make_move_iterator(rows.begin() + last + 1));
      endInsertRows();
    }
    for (int j : changed) rows_[static_cast<size_t>(j)] = std::move(rows[static_cast<size_t>(j)]);
    commitKeys(p);
    if (!changed.empty()) emit dataChanged(index(changed.front()), index(changed.back()));
  }

  KeyFn key_;
  LabelFn label_;
  KeyHashFn hash_;
  std::vector<Row> rows_;
};

}  // namespace larkspire::views::kit
