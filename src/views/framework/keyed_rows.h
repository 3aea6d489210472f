#pragma once

// The plan of a keyed list's update, free of the toolkit so that it can be
// worked out on a worker thread beside the rows: each row is two hashes (its
// key and its whole value), and the plan says which rows went, came, moved or
// changed between two such digests. The list model on the main thread then
// only applies the plan.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace larkspire::views {

// Key hash to row: open addressing over a power-of-two table, so an index of
// 100,000 rows is two flat arrays rather than 100,000 nodes.
class KeyIndex {
 public:
  // False when the hash is there already (the first row keeps it).
  bool insert(uint64_t hash, int row);
  int find(uint64_t hash) const;  // -1 when absent
  void reserve(size_t rows);

 private:
  std::vector<uint64_t> hashes_;
  std::vector<int> rows_;  // -1 for an empty slot
};

// The rows of a list as hashes, by row.
struct KeyedDigest {
  std::vector<uint64_t> keys;
  // A hash of each row's whole value; empty when the rows give none, and
  // their values are then compared row by row.
  std::vector<uint64_t> values;
  KeyIndex index;      // over keys; the first of repeated keys answers
  bool unique = true;  // no key repeats

  bool hasValues() const { return !keys.empty() && values.size() == keys.size(); }
};

KeyedDigest digestOf(std::vector<uint64_t> keys, std::vector<uint64_t> values);

// The hashes of rows, by the row's keyHash() and valueHash().
template <class Row, class KeyHash, class ValueHash>
KeyedDigest digestRows(const std::vector<Row>& rows, KeyHash&& key, ValueHash&& value) {
  std::vector<uint64_t> keys, values;
  keys.reserve(rows.size());
  values.reserve(rows.size());
  for (const Row& r : rows) {
    keys.push_back(key(r));
    values.push_back(value(r));
  }
  return digestOf(std::move(keys), std::move(values));
}

enum class KeyedStep {
  Unchanged,  // the same keys and values: nothing to tell
  SameKeys,   // the same keys in the same order: only values may differ
  Edit,       // removals and insertions, survivors keep their order
  Relayout,   // survivors moved, or too many scattered ranges to signal each
  Reset,      // duplicated keys: no row can be followed
};

struct KeyedPlan {
  KeyedStep step = KeyedStep::Unchanged;
  std::vector<int> oldToNew;                  // per old row its new row, -1 when removed
  std::vector<std::pair<int, int>> removed;   // old rows, first..last, ascending
  std::vector<std::pair<int, int>> inserted;  // new rows, first..last, ascending
  // New rows of survivors whose value changed, ascending; known only when
  // both digests have values (valuesKnown), else the rows are to be compared.
  std::vector<int> changed;
  bool valuesKnown = false;
};

// The plan from the rows of `from` to those of `to`.
KeyedPlan planKeyedRows(const KeyedDigest& from, const KeyedDigest& to);

// Rows made ready for a keyed list off the main thread: their digest, and the
// plan from the rows of `base` when given. The model applies the plan only
// while it still shows the rows of that very digest, and plans again from the
// digests (integers only) otherwise.
template <class Row>
struct KeyedUpdate {
  std::vector<Row> rows;
  std::shared_ptr<const KeyedDigest> digest;  // of rows
  std::shared_ptr<const KeyedDigest> base;    // what plan starts from; null for no plan
  KeyedPlan plan;
};

template <class Row, class KeyHash, class ValueHash>
KeyedUpdate<Row> prepareKeyedUpdate(std::vector<Row> rows, KeyHash&& key, ValueHash&& value,
                                    std::shared_ptr<const KeyedDigest> base) {
  KeyedUpdate<Row> u;
  u.digest = std::make_shared<const KeyedDigest>(digestRows(rows, key, value));
  u.rows = std::move(rows);
  if (base) u.plan = planKeyedRows(*base, *u.digest);
  u.base = std::move(base);
  return u;
}

}  // namespace larkspire::views
