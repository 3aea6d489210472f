#pragma once

// Byte-string helpers with Go's semantics. Inputs are arbitrary bytes: UTF-8
// is decoded where it is valid and every other byte is handled on its own,
// never split across or read past.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace larkspire::base {

inline constexpr char32_t kRuneError = U'\uFFFD';

struct DecodedRune {
  char32_t rune;
  std::size_t size;  // bytes consumed: 1..4

  // A byte that does not start a valid sequence decodes as {kRuneError, 1};
  // a real U+FFFD in the input has size 3.
  bool invalid() const { return rune == kRuneError && size == 1; }
};

// Decodes the UTF-8 sequence starting at s[pos] (pos < s.size()). Overlong
// forms, surrogates, values above U+10FFFF and truncated sequences are
// invalid.
DecodedRune DecodeRune(std::string_view s, std::size_t pos);

// Whether c has Unicode's Default_Ignorable_Code_Point property: a character
// a renderer may draw as nothing at all (joiners, zero-width spaces,
// variation selectors, tags, fillers and the code points reserved for more).
bool DefaultIgnorable(char32_t c);

// s without leading and trailing Unicode white space (Go's unicode.IsSpace).
std::string_view TrimSpace(std::string_view s);

// s split around runs of Unicode white space; no empty fields.
std::vector<std::string> Fields(std::string_view s);

std::string Join(const std::vector<std::string>& parts, std::string_view sep);

// Lowers ASCII A-Z only and leaves every other byte as it is: meant for
// comparing ASCII keywords, and safe on any bytes, UTF-8 or not.
std::string ToLower(std::string_view s);

// s as a double-quoted Go string literal (strconv.Quote, fmt's %q): fit for
// messages and logs whatever bytes s holds.
std::string Quote(std::string_view s);

// s as one word of a POSIX shell: in single quotes, each single quote
// written as '\''. ShellWord leaves a word of only ASCII letters, digits,
// "/", ".", "_" and "-" as it is (easier to read in a copied command).
std::string ShellQuote(std::string_view s);
std::string ShellWord(std::string_view s);

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF).
bool ValidUTF8(std::string_view text);

}  // namespace larkspire::base
