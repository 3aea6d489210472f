/*
 * Decodes and rewrites byte strings that may hold broken UTF-8. DecodeRune is the base: TrimSpace,
 * Fields, Quote and ValidUTF8 walk their input by the size it returns, which is at least 1, so
 * their loops end on any bytes. Join, ToLower and the two shell functions work on raw bytes and
 * decode nothing. The only shared data is constant tables, so no call depends on an earlier one.
 */
#include "base/strings.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace larkspire::base {
namespace {

// Size 1 makes a caller resume at the very next byte, so a valid sequence right after a bad byte
// is still found.
constexpr DecodedRune kInvalidByte{kRuneError, 1};

bool IsContinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// The rune that ends s, found by stepping back over at most three
// continuation bytes. Anything but a complete valid sequence ending exactly
// at the end counts as one invalid byte, as in Go's DecodeLastRune.
DecodedRune DecodeLastRune(std::string_view s) {
  const std::size_t end = s.size();
  // Needs a non-empty s, or this wraps around; TrimSpace tests for that before each call.
  std::size_t start = end - 1;
  // A sequence has at most four bytes, so for a 10-byte s the search stops at index 6.
  const std::size_t limit = end > 4 ? end - 4 : 0;
  while (start > limit && IsContinuation(static_cast<unsigned char>(s[start]))) --start;
  const DecodedRune last = DecodeRune(s, start);
  // For C2 A0 A0 the search stops at C2, which decodes with size 2. As 0 + 2 is not 3, the last A0
  // belongs to no sequence and counts as an invalid byte.
  return start + last.size == end ? last : kInvalidByte;
}

// Go's unicode.IsSpace.
bool IsSpace(char32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case U'\u0085':
    case U'\u00A0':
    case U'\u1680':
    case U'\u2028':
    case U'\u2029':
    case U'\u202F':
    case U'\u205F':
    case U'\u3000':
      return true;
    default:
      // The range ends at U+200A, so the zero-width space U+200B is ordinary text to TrimSpace and
      // Fields.
      return r >= U'\u2000' && r <= U'\u200A';
  }
}

// Both ends are included, so a single code point has first equal to last.
struct RuneRange {
  char32_t first;
  char32_t last;
};

// Runes Quote escapes besides ASCII controls: C1 controls, non-ASCII spaces,
// format characters, noncharacters and private use. Unassigned code points
// count as printable (Go escapes them) so that no Unicode table has to be
// carried and kept current.
constexpr RuneRange kUnprintable[] = {
    {0x0080, 0x00A0}, {0x00AD, 0x00AD}, {0x1680, 0x1680}, {0x2000, 0x200F},
    {0x2028, 0x202F}, {0x205F, 0x2064}, {0x3000, 0x3000}, {0xE000, 0xF8FF},
    {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xFFFE, 0xFFFF}, {0xF0000, 0x10FFFF},
};

// Default_Ignorable_Code_Point of DerivedCoreProperties.txt (Unicode 15),
// adjacent ranges joined, in order. A test compares it with the file.
constexpr RuneRange kDefaultIgnorable[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

bool IsPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r != 0x7F;
  for (const RuneRange& range : kUnprintable) {
    if (r >= range.first && r <= range.last) return false;
  }
  // What the table leaves out is printable, among it U+FFFD itself, which Quote therefore copies
  // when it really occurs in the input.
  return true;
}

void AppendHexByte(std::string& out, unsigned char b) {
  fmt::format_to(std::back_inserter(out), "\\x{:02x}", b);
}

// utf8 must be the bytes that r was decoded from, since a printable rune is copied from them and
// not encoded again.
void AppendEscapedRune(std::string& out, char32_t r, std::string_view utf8) {
  switch (r) {
    case '"':
    case '\\':
      out += '\\';
      out += static_cast<char>(r);
      return;
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
  }
  if (IsPrint(r)) {
    out += utf8;
  } else if (r < 0x80) {
    AppendHexByte(out, static_cast<unsigned char>(r));
  } else if (r <= 0xFFFF) {
    fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<std::uint32_t>(r));
  } else {
    fmt::format_to(std::back_inserter(out), "\\U{:08x}", static_cast<std::uint32_t>(r));
  }
}

}  // namespace

bool DefaultIgnorable(char32_t c) {
  // Below the first range upper_bound would return the beginning, and std::prev would step in
  // front of the table.
  if (c < kDefaultIgnorable[0].first) return false;
  // Finds the first range starting after c, so only the one before it can hold c. This needs the
  // table sorted and without overlaps. For 0x2800 that is 0x2060 to 0x206F, whose end is smaller,
  // so the answer is false.
  const auto* after =
      std::upper_bound(std::begin(kDefaultIgnorable), std::end(kDefaultIgnorable), c,
                       [](char32_t v, const RuneRange& r) { return v < r.first; });
  return c <= std::prev(after)->last;
}

DecodedRune DecodeRune(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};

  // The lead byte fixes the length and the allowed range of the second byte,
  // which is what rules out overlong forms, surrogates and values past
  // U+10FFFF.
  std::size_t size = 0;
  char32_t rune = 0;
  unsigned char low = 0x80, high = 0xBF;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    rune = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    rune = lead & 0x0F;
    // E0 80 AF would be an overlong "/", so after E0 the second byte starts at A0. After ED it
    // ends at 9F, because ED A0 80 would be the surrogate U+D800.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    rune = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return kInvalidByte;
  }
  // Must come before the loop, which reads bytes without a bounds check. The subtraction cannot
  // wrap, as pos is below s.size().
  if (s.size() - pos < size) return kInvalidByte;
  for (std::size_t i = 1; i < size; ++i) {
    const unsigned char b = byte(i);
    if (b < low || b > high) return kInvalidByte;
    // The narrowed range applies to the second byte alone; later ones may be any continuation
    // byte.
    low = 0x80;
    high = 0xBF;
    // Each step adds six bits: E6 97 A5 goes from 0x6 to 0x197 to 0x65E5.
    rune = (rune << 6) | (b & 0x3F);
  }
  return {rune, size};
}

// The result points into the caller's bytes and is valid only as long as they are. An invalid byte
// decodes as U+FFFD, which is not a space, so trimming stops there.
std::string_view TrimSpace(std::string_view s) {
  while (!s.empty()) {
    const DecodedRune first = DecodeRune(s, 0);
    if (!IsSpace(first.rune)) break;
    s.remove_prefix(first.size);
  }
  while (!s.empty()) {
    const DecodedRune last = DecodeLastRune(s);
    if (!IsSpace(last.rune)) break;
    s.remove_suffix(last.size);
  }
  return s;
}

std::vector<std::string> Fields(std::string_view s) {
  std::vector<std::string> fields;
  // npos means that no field is open; otherwise this is the index where the current field began.
  std::size_t field_start = std::string_view::npos;
  for (std::size_t pos = 0; pos < s.size();) {
    const DecodedRune r = DecodeRune(s, pos);
    if (IsSpace(r.rune)) {
      if (field_start != std::string_view::npos) {
        fields.emplace_back(s.substr(field_start, pos - field_start));
        field_start = std::string_view::npos;
      }
    } else if (field_start == std::string_view::npos) {
      field_start = pos;
    }
    pos += r.size;
  }
  // A field that runs to the end of s has no space after it to close it.
  if (field_start != std::string_view::npos) fields.emplace_back(s.substr(field_start));
  return fields;
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  // Also protects the size computation below, where parts.size() - 1 would wrap for an empty list.
  if (parts.empty()) return {};
  std::size_t size = sep.size() * (parts.size() - 1);
  for (const std::string& part : parts) size += part.size();
  std::string out;
  out.reserve(size);
  out += parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) {
    out += sep;
    out += parts[i];
  }
  return out;
}

std::string ToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Compares with fixed letters, so the result does not depend on the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (std::size_t pos = 0; pos < s.size();) {
    const DecodedRune r = DecodeRune(s, pos);
    // Tested first because the rune of a bad byte is U+FFFD, which would be copied as printable
    // text and hide the byte's value.
    if (r.invalid()) {
      AppendHexByte(out, static_cast<unsigned char>(s[pos]));
    } else {
      AppendEscapedRune(out, r.rune, s.substr(pos, r.size));
    }
    pos += r.size;
  }
  out += '"';
  return out;
}

bool ValidUTF8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedRune r = DecodeRune(text, pos);
    if (r.invalid()) return false;
    pos += r.size;
  }
  return true;
}

std::string ShellQuote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string ShellWord(std::string_view s) {
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '.' || c == '_' || c == '-';
  };
  // all_of is true for an empty range, so the empty test is needed: without it an empty s would
  // give no word at all instead of ''.
  if (!s.empty() && std::all_of(s.begin(), s.end(), plain)) return std::string(s);
  return ShellQuote(s);
}

}  // namespace larkspire::base
