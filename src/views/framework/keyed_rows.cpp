#include "views/framework/keyed_rows.h"

#include <algorithm>

namespace larkspire::views {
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

void KeyIndex::reserve(size_t rows) {
  size_t size = 16;
  while (size < rows * 2) size *= 2;
  hashes_.assign(size, 0);
  rows_.assign(size, -1);
}

bool KeyIndex::insert(uint64_t hash, int row) {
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

int KeyIndex::find(uint64_t hash) const {
  if (hashes_.empty()) return -1;
  const size_t mask = hashes_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    if (rows_[i] < 0) return -1;
    if (hashes_[i] == hash) return rows_[i];
  }
}

KeyedDigest digestOf(std::vector<uint64_t> keys, std::vector<uint64_t> values) {
  KeyedDigest d;
  d.keys = std::move(keys);
  d.values = std::move(values);
  d.index.reserve(d.keys.size());
  for (size_t i = 0; i < d.keys.size(); ++i) {
    d.unique = d.index.insert(d.keys[i], static_cast<int>(i)) && d.unique;
  }
  return d;
}

KeyedPlan planKeyedRows(const KeyedDigest& from, const KeyedDigest& to) {
  KeyedPlan p;
  p.valuesKnown = from.hasValues() && to.hasValues();
  // The common reload: the same keys in the same order.
  if (from.keys == to.keys) {
    if (!p.valuesKnown) {
      p.step = KeyedStep::SameKeys;
      return p;
    }
    for (size_t i = 0; i < to.values.size(); ++i) {
      if (from.values[i] != to.values[i]) p.changed.push_back(static_cast<int>(i));
    }
    p.step = p.changed.empty() ? KeyedStep::Unchanged : KeyedStep::SameKeys;
    return p;
  }
  if (!from.unique || !to.unique) {
    p.step = KeyedStep::Reset;
    return p;
  }

  std::vector<char> survives(to.keys.size(), 0);  // per new row: it was there before
  p.oldToNew.resize(from.keys.size());
  bool moved = false;
  int lastNew = -1;
  for (size_t i = 0; i < from.keys.size(); ++i) {
    const int j = to.index.find(from.keys[i]);
    p.oldToNew[i] = j;
    if (j < 0) {
      extendRuns(p.removed, static_cast<int>(i));
      continue;
    }
    survives[static_cast<size_t>(j)] = 1;
    if (p.valuesKnown && from.values[i] != to.values[static_cast<size_t>(j)]) {
      p.changed.push_back(j);
    }
    moved = moved || j < lastNew;
    lastNew = j;
  }
  for (size_t j = 0; j < to.keys.size(); ++j) {
    if (!survives[j]) extendRuns(p.inserted, static_cast<int>(j));
  }
  // Survivors that moved make the changed rows out of order.
  if (moved) std::ranges::sort(p.changed);
  const size_t ranges = p.removed.size() + p.inserted.size();
  const bool scattered = ranges > kMaxEditRanges ||
                         ranges * std::max(from.keys.size(), to.keys.size()) > kMaxEditMoves;
  p.step = moved || scattered ? KeyedStep::Relayout : KeyedStep::Edit;
  return p;
}

}  // namespace larkspire::views
