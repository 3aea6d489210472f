/*
 * Checks the string helpers mostly through tables of input and expected output, each row traced so
 * that a failure names its case. The inputs lean on broken UTF-8: truncated, overlong and stray
 * bytes, surrogates and values past U+10FFFF. DefaultIgnorable is compared with the Unicode data
 * file over every code point when that file can be opened. The tests share no state and can run in
 * any order.
 */
#include "base/strings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace larkspire::base {
namespace {

TEST(StringsTest, DecodeRune) {
  struct Case {
    std::string name;
    std::string bytes;
    char32_t rune;
    std::size_t size;
  };
  // The invalid rows all expect size 1, even where several bytes are bad, because decoding must
  // resume at the next byte. The NUL row gives its length explicitly, since a plain literal would
  // end at the NUL and leave an empty string.
  const std::vector<Case> cases = {
      {"ascii", "a", U'a', 1},
      {"nul", std::string(1, '\0'), 0, 1},
      {"two bytes", "\xc3\xa9", U'\u00e9', 2},
      {"three bytes", "\xe6\x97\xa5", U'\u65e5', 3},
      {"four bytes", "\xf0\x9f\x98\x80", U'\U0001F600', 4},
      {"highest", "\xf4\x8f\xbf\xbf", U'\U0010FFFF', 4},
      {"real U+FFFD", "\xef\xbf\xbd", kRuneError, 3},
      {"lone continuation", "\x80", kRuneError, 1},
      {"0xff", "\xff", kRuneError, 1},
      {"overlong two", "\xc0\xaf", kRuneError, 1},
      {"overlong three", "\xe0\x80\xaf", kRuneError, 1},
      {"overlong four", "\xf0\x80\x80\xaf", kRuneError, 1},
      {"surrogate", "\xed\xa0\x80", kRuneError, 1},
      {"above U+10FFFF", "\xf4\x90\x80\x80", kRuneError, 1},
      {"lead 0xf5", "\xf5\x80\x80\x80", kRuneError, 1},
      {"truncated", "\xe6\x97", kRuneError, 1},
      {"bad continuation", "\xe6\x97x", kRuneError, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedRune r = DecodeRune(c.bytes, 0);
    EXPECT_EQ(r.rune, c.rune);
    EXPECT_EQ(r.size, c.size);
    // Separates a real U+FFFD, which has size 3, from the same rune returned for a bad byte.
    EXPECT_EQ(r.invalid(), c.rune == kRuneError && c.size == 1);
  }
  // A sequence cut off by the end of the view is not read past it.
  const std::string_view cut = std::string_view("x\xe6\x97\xa5").substr(0, 3);
  // The view holds x E6 97, while the missing A5 still lies right behind it in the literal. A
  // decoder that ignored the view's end would find a valid U+65E5 here, so the test would notice.
  EXPECT_TRUE(DecodeRune(cut, 1).invalid());
}

TEST(StringsTest, TrimSpace) {
  struct Case {
    std::string name;
    std::string input;
    std::string want;
  };
  // The rows with E2 80 hold the first two bytes of spaces such as U+2000, and must not be trimmed
  // as if they were complete. In "space after invalid byte" the trailing C2 A0 goes and the lone
  // 80 stays. In "space then stray continuation" the front loses C2 A0, and the last A0 is kept as
  // an invalid byte.
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"ascii spaces only", " \t\n\v\f\r ", ""},
      {"unicode spaces only", "\u00a0\u3000\u2028\u0085", ""},
      {"inner space kept", "  a \t b  ", "a \t b"},
      {"unicode spaces", "\u00a0\u3000abc\u2000\u205f\u200a", "abc"},
      {"ogham and nel", "\u1680\u0085x\u202f\u2029", "x"},
      {"zero width space is not space", "\u200bx\u200b", "\u200bx\u200b"},
      {"U+FFFD is not space", "\ufffd x \ufffd", "\ufffd x \ufffd"},
      {"invalid at both edges", " \xff a \xff ", "\xff a \xff"},
      {"truncated space at end", " x\xe2\x80", "x\xe2\x80"},
      {"truncated space at start", "\xe2\x80 x", "\xe2\x80 x"},
      {"space after invalid byte", "\x80\xc2\xa0", "\x80"},
      {"space then stray continuation", "\xc2\xa0\xa0", "\xa0"},
      {"overlong space", "\xc0\xa0x\xc0\xa0", "\xc0\xa0x\xc0\xa0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TrimSpace(c.input), c.want);
  }
  const std::string text = "  kept  ";
  const std::string_view trimmed = TrimSpace(text);
  // Comparing addresses shows that nothing was copied: the result starts two bytes into text, just
  // after the leading spaces.
  EXPECT_EQ(trimmed.data(), text.data() + 2);  // a view into the input
}

TEST(StringsTest, Fields) {
  struct Case {
    std::string name;
    std::string input;
    std::vector<std::string> want;
  };
  // An invalid or truncated byte is not a separator, so it stays in its field; the row with \xff
  // expects three fields, the last ending in the cut sequence E2 80.
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"spaces only", " \t\u3000\n ", {}},
      {"ascii", "  a  bc\td\n", {"a", "bc", "d"}},
      {"unicode separators", "a\u00a0b\u2000\u2001c", {"a", "b", "c"}},
      {"invalid bytes are field text", "\xff \xc2 a\xe2\x80", {"\xff", "\xc2", "a\xe2\x80"}},
      {"non-space unicode", "日本 語", {"日本", "語"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Fields(c.input), c.want);
  }
}

TEST(StringsTest, Join) {
  EXPECT_EQ(Join({}, ", "), "");
  EXPECT_EQ(Join({"a"}, ", "), "a");
  // An empty part still gets its separators, so Join does not undo Fields for such a list.
  EXPECT_EQ(Join({"a", "", "b"}, ", "), "a, , b");
  EXPECT_EQ(Join({"a", "b"}, ""), "ab");
}

TEST(StringsTest, ToLowerTouchesAsciiLettersOnly) {
  // The characters @ [ ` { are the direct neighbours of A-Z and a-z in ASCII, so a range that is
  // off by one shows here.
  EXPECT_EQ(ToLower("HeLLo World-123 @[`{"), "hello world-123 @[`{");
  EXPECT_EQ(ToLower("\xc3\x80Z\xff\x80"), "\xc3\x80z\xff\x80");  // U+00C0 stays as it is
  // The explicit length of 3 keeps the NUL and the B after it in the string.
  EXPECT_EQ(ToLower(std::string("A\0B", 3)), std::string("a\0b", 3));
}

TEST(StringsTest, QuoteMatchesGo) {
  struct Case {
    std::string input;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"abc", R"("abc")"},
      {"a\tb\"c", R"("a\tb\"c")"},
      {"\a\b\f\n\r\t\v\\'", R"("\a\b\f\n\r\t\v\\'")"},
      {std::string("\0\x01\x1f", 3), R"("\x00\x01\x1f")"},
      {"\x7f", R"("\x7f")"},
      {"\xff", R"("\xff")"},
      {"abc\xffxyz", R"("abc\xffxyz")"},
      {"\xe6\x97", R"("\xe6\x97")"},
      {"\xc0\xaf", R"("\xc0\xaf")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
      {"\ufffd", "\"\ufffd\""},
      {"日本", "\"日本\""},
      {"\u263a\u00e9", "\"\u263a\u00e9\""},
      {"\U0001F600", "\"\U0001F600\""},
      {"\u00a0", R"("\u00a0")"},
      {"!\u00a0!\u2000!\u3000!", R"("!\u00a0!\u2000!\u3000!")"},
      {"\u0085\u009f", R"("\u0085\u009f")"},
      {"\u00ad\u200b\u200f\u202e\u2060\u2064", R"("\u00ad\u200b\u200f\u202e\u2060\u2064")"},
      {"\ufeff\ufff9\ufffe\uffff", R"("\ufeff\ufff9\ufffe\uffff")"},
      {"\ue000\uf8ff", R"("\ue000\uf8ff")"},
      {"\U000F0000\U0010FFFF", R"("\U000f0000\U0010ffff")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(Quote(c.input), c.want);
  }
}

TEST(StringsTest, ValidUTF8) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {"caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80", true},
      {"caf\xe9", false},           // Latin-1 byte
      {"\xc3", false},              // cut short
      {"\xe4\xb8", false},          // cut short
      {"\xc0\xaf", false},          // overlong "/"
      {"\xe0\x80\xaf", false},      // overlong "/"
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // past U+10FFFF
      {"\x80", false},              // a lone continuation byte
      {"a\xc3\xa9\xff", false},
  };
  for (const auto& c : cases) {
    // The text goes through Quote in the message because half of these inputs are not valid UTF-8
    // and would garble the output.
    EXPECT_EQ(ValidUTF8(c.text), c.valid) << Quote(c.text);
  }
}

// The ignorable code points of the Unicode data files, where the machine has
// them; nullopt without the file.
std::optional<std::vector<bool>> derivedDefaultIgnorable() {
  std::ifstream in(LARKSPIRE_DERIVED_CORE_PROPERTIES);
  if (!in) return std::nullopt;
  // One flag per code point from 0 to 0x10FFFF, so a code point is its own index.
  std::vector<bool> set(0x110000);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t semi = line.find(';');
    // Skips blank lines and comment lines without a semicolon.
    if (semi == std::string::npos) continue;
    const std::string_view rest = TrimSpace(std::string_view(line).substr(semi + 1));
    // A prefix test, since a comment follows the property name on the same line.
    if (!rest.starts_with("Default_Ignorable_Code_Point")) continue;
    // Drops the padding between the code points and the semicolon.
    const std::string range(TrimSpace(std::string_view(line).substr(0, semi)));
    const std::size_t dots = range.find("..");
    // The field is either one value such as 00AD or a range such as 115F..1160. Without dots,
    // substr(0, npos) takes the whole text, and last then equals first.
    const auto first = std::stoul(range.substr(0, dots), nullptr, 16);
    const auto last =
        dots == std::string::npos ? first : std::stoul(range.substr(dots + 2), nullptr, 16);
    for (auto c = first; c <= last; ++c) set[c] = true;
  }
  return set;
}

TEST(StringsTest, DefaultIgnorableIsUnicodesProperty) {
  // Takes single entries as well as the inside and the ends of ranges; 0xE0FFF is the last code
  // point of the table.
  for (const char32_t c : {0x00AD, 0x17B4, 0x2060, 0x3164, 0xFE0F, 0xE0100, 0xE0FFF}) {
    EXPECT_TRUE(DefaultIgnorable(c)) << std::hex << static_cast<uint32_t>(c);
  }
  // 0x00AC, 0xFE10 and 0xE1000 each lie one step outside a range, and 0x2800 falls in a gap
  // between two.
  for (const char32_t c : {0x0000, 0x0020, 0x00AC, 0x2800, 0xFE10, 0xE1000, 0x10FFFF}) {
    EXPECT_FALSE(DefaultIgnorable(c)) << std::hex << static_cast<uint32_t>(c);
  }
  const auto derived = derivedDefaultIgnorable();
  // Skipping comes after the fixed samples, so those are checked even on a machine without the
  // file.
  if (!derived) GTEST_SKIP() << "no " << LARKSPIRE_DERIVED_CORE_PROPERTIES << " (unicode-data)";
  for (char32_t c = 0; c < derived->size(); ++c) {
    // ASSERT stops at the first difference; EXPECT could report thousands when a whole range is
    // off.
    ASSERT_EQ(DefaultIgnorable(c), (*derived)[c]) << std::hex << static_cast<uint32_t>(c);
  }
}

}  // namespace
}  // namespace larkspire::base
