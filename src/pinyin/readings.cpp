/*
 * Binary-searches the sorted, packed table for a code point, then expands its set number into
 * syllable views.
 */
#include "pinyin/readings.h"

#include <algorithm>
#include <cstdint>

#include "pinyin/reading_table.h"

namespace larkspire::pinyin {

std::vector<std::string_view> Readings(char32_t r) {
  using table::kReadingTable;
  using table::kSetBits;
  // Larger code points would lose their top bits in the shift and could hit another character's
  // entry.
  if (r >> (32 - kSetBits)) return {};
  const std::uint32_t key = static_cast<std::uint32_t>(r) << kSetBits;
  // The key's set bits are zero, so the search lands on r's entry whatever its set.
  const auto it = std::lower_bound(kReadingTable.Chars.begin(), kReadingTable.Chars.end(), key);
  if (it == kReadingTable.Chars.end() || *it >> kSetBits != r) return {};
  const std::uint32_t set = *it & ((1u << kSetBits) - 1);
  std::vector<std::string_view> readings;
  for (std::uint32_t i = kReadingTable.SetStarts[set]; i < kReadingTable.SetStarts[set + 1]; ++i) {
    readings.push_back(kReadingTable.Syllables[kReadingTable.SetSyllables[i]]);
  }
  return readings;
}

}  // namespace larkspire::pinyin
