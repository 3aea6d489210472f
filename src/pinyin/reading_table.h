#pragma once

// The layout of the compiled-in reading table, which tools/pinyin_table.cpp
// generates at build time from the Unihan readings.

#include <cstdint>
#include <span>
#include <string_view>

namespace larkspire::pinyin::table {

// Bits of a Chars entry that hold the reading set; the code point sits above
// them (18 bits reach U+3FFFF, past the last ideograph plane).
inline constexpr unsigned kSetBits = 14;

struct ReadingTable {
  // Every distinct reading, tone marks removed ("ü" kept), sorted.
  std::span<const std::string_view> Syllables;
  // One entry per character with readings, sorted: code point << kSetBits |
  // its reading set.
  std::span<const std::uint32_t> Chars;
  // Reading set s is SetSyllables[SetStarts[s] .. SetStarts[s + 1]]: indexes
  // into Syllables, the most common reading first.
  std::span<const std::uint32_t> SetStarts;
  std::span<const std::uint16_t> SetSyllables;
};

extern const ReadingTable kReadingTable;

}  // namespace larkspire::pinyin::table
