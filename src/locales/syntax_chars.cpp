/*
 * Tells whether a code point is in one of two character classes by binary search in a table of
 * ranges. The search needs each table sorted and free of overlaps.
 */
#include "locales/syntax_chars.h"

#include <algorithm>
#include <array>

namespace larkspire::locales {
namespace {

// Both ends belong to the range, so a single character has first equal to last.
struct Range {
  char32_t first;
  char32_t last;
};

// From the Unicode Character Database (PropList.txt), in code point order.
constexpr std::array<Range, 5> kWhiteSpace = {{
    {0x0009, 0x000D},
    {0x0020, 0x0020},
    {0x0085, 0x0085},
    {0x200E, 0x200F},
    {0x2028, 0x2029},
}};

constexpr std::array<Range, 28> kSyntax = {{
    {0x0021, 0x002F}, {0x003A, 0x0040}, {0x005B, 0x005E}, {0x0060, 0x0060}, {0x007B, 0x007E},
    {0x00A1, 0x00A7}, {0x00A9, 0x00A9}, {0x00AB, 0x00AC}, {0x00AE, 0x00AE}, {0x00B0, 0x00B1},
    {0x00B6, 0x00B6}, {0x00BB, 0x00BB}, {0x00BF, 0x00BF}, {0x00D7, 0x00D7}, {0x00F7, 0x00F7},
    {0x2010, 0x2027}, {0x2030, 0x203E}, {0x2041, 0x2053}, {0x2055, 0x205E}, {0x2190, 0x245F},
    {0x2500, 0x2775}, {0x2794, 0x2BFF}, {0x2E00, 0x2E7F}, {0x3001, 0x3003}, {0x3008, 0x3020},
    {0x3030, 0x3030}, {0xFD3E, 0xFD3F}, {0xFE45, 0xFE46},
}};

template <std::size_t N>
bool inRanges(const std::array<Range, N>& ranges, char32_t c) {
  // Finds the first range that does not end before c, the only one that can hold it. For 0x5F that
  // is {0x60, 0x60}, which starts after it, so the answer is false.
  const auto it = std::lower_bound(ranges.begin(), ranges.end(), c,
                                   [](const Range& r, char32_t v) { return r.last < v; });
  return it != ranges.end() && it->first <= c;
}

}  // namespace

bool IsPatternWhiteSpace(char32_t c) {
  return inRanges(kWhiteSpace, c);
}

bool IsPatternSyntax(char32_t c) {
  return inRanges(kSyntax, c);
}

}  // namespace larkspire::locales
