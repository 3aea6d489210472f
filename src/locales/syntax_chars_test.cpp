/*
 * Checks both hand-written tables against ICU's own property lookup, over the full span of code
 * points.
 */
#include "locales/syntax_chars.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

namespace larkspire::locales {
namespace {

// The hand-written ranges agree with ICU's Unicode data for every code point.
TEST(SyntaxCharsTest, AgreeWithUnicodeData) {
  int mismatches = 0;
  // Stops at ten mismatches so that one wrong range does not flood the output; a last code point
  // failing both checks can make it eleven.
  for (UChar32 c = 0; c <= 0x10FFFF && mismatches < 10; ++c) {
    const char32_t rune = static_cast<char32_t>(c);
    if (IsPatternSyntax(rune) != static_cast<bool>(u_hasBinaryProperty(c, UCHAR_PATTERN_SYNTAX))) {
      ADD_FAILURE() << "Pattern_Syntax differs at U+" << std::hex << c;
      ++mismatches;
    }
    if (IsPatternWhiteSpace(rune) !=
        static_cast<bool>(u_hasBinaryProperty(c, UCHAR_PATTERN_WHITE_SPACE))) {
      ADD_FAILURE() << "Pattern_White_Space differs at U+" << std::hex << c;
      ++mismatches;
    }
  }
}

}  // namespace
}  // namespace larkspire::locales
