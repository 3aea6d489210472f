/*
 * Finds the changed words of one hunk line by diffing it with its partner line. HunkPairing
 * records the blocks of changed lines once per hunk key; LineWordSpans::Of asks it for the
 * partner, diffs the two texts and stores both results, so asking for the partner next costs only
 * a lookup. A key must keep naming the same hunk until Clear, because its pairing is not worked
 * out again.
 */
#include "model/line_words.h"

#include <algorithm>
#include <utility>

#include "model/word_diff.h"

namespace larkspire::model {

HunkPairing::HunkPairing(const HunkLines& lines) {
  ForEachChangedBlock(
      lines.size(), [&lines](size_t i) { return static_cast<char>(lines.KindAt(i)); },
      [this](size_t removed, size_t added, size_t pairs) {
        blocks_.push_back({removed, added, pairs});
      });
}

size_t HunkPairing::Partner(size_t i) const {
  // The last block that starts at or before i is the only one that can hold it.
  auto it = std::upper_bound(blocks_.begin(), blocks_.end(), i,
                             [](size_t line, const Block& b) { return line < b.removed; });
  if (it == blocks_.begin()) return npos;
  const Block& b = *std::prev(it);
  if (i < b.removed + b.pairs) return b.added + (i - b.removed);
  if (i >= b.added && i < b.added + b.pairs) return b.removed + (i - b.added);
  return npos;
}

const std::vector<WordSpan>& LineWordSpans::Of(uint64_t hunkKey, const HunkLines& lines,
                                               size_t line) {
  static const std::vector<WordSpan> none;
  if (line >= lines.size()) return none;
  if (auto it = lines_.find({hunkKey, line}); it != lines_.end()) return it->second;
  auto pairing = pairings_.find(hunkKey);
  if (pairing == pairings_.end()) pairing = pairings_.emplace(hunkKey, HunkPairing(lines)).first;
  const size_t partner = pairing->second.Partner(line);
  if (partner == HunkPairing::npos || partner >= lines.size()) return none;
  // Makes room for both lists before storing them: with 8192 lines kept, two more would pass the
  // limit, so the cache is emptied first.
  if (lines_.size() + 2 > kMaxLines) lines_.clear();
  const bool removed = lines.KindAt(line) == '-';
  const size_t oldLine = removed ? line : partner;
  const size_t newLine = removed ? partner : line;
  WordDiffResult r = DiffWords(lines.TextAt(oldLine), lines.TextAt(newLine));
  lines_.insert_or_assign(Key{hunkKey, partner}, removed ? std::move(r.New) : std::move(r.Old));
  return lines_.insert_or_assign(Key{hunkKey, line}, removed ? std::move(r.Old) : std::move(r.New))
      .first->second;
}

void LineWordSpans::Clear() {
  pairings_.clear();
  lines_.clear();
}

}  // namespace larkspire::model
