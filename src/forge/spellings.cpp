#include "forge/spellings.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "base/strings.h"

namespace larkspire::forge::spellings {
namespace {

// A byte that is not part of valid UTF-8 stands for itself, kept apart from
// every character (these values are lone surrogates, which no UTF-8 holds).
constexpr char32_t kRawByte = 0xDC00;

char32_t rawByte(unsigned char b) {
  return b < 0x80 ? b : kRawByte | b;
}

std::optional<uint32_t> hexValue(char32_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// The number that n hexadecimal digits at u[i] spell.
std::optional<uint32_t> hexAt(const Units& u, std::size_t i, std::size_t n) {
  if (i + n > u.size()) return std::nullopt;
  uint32_t v = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const auto d = hexValue(u[i + k].value);
    if (!d) return std::nullopt;
    v = v * 16 + *d;
  }
  return v;
}

bool startsWith(const Units& u, std::size_t i, std::u32string_view prefix) {
  if (i + prefix.size() > u.size()) return false;
  for (std::size_t k = 0; k < prefix.size(); ++k) {
    if (u[i + k].value != prefix[k]) return false;
  }
  return true;
}

// A decoded character and how many units of the reading below it took.
struct Decoded {
  char32_t value;
  std::size_t units;
};

// Bytes written as intro followed by two hexadecimal digits ("%41", "=41",
// "\x41"): one of them, or the run that spells one UTF-8 sequence.
std::optional<Decoded> byteEscape(const Units& u, std::size_t i, std::u32string_view intro) {
  const std::size_t step = intro.size() + 2;
  std::string bytes;
  for (std::size_t at = i; bytes.size() < 4 && startsWith(u, at, intro); at += step) {
    const auto b = hexAt(u, at + intro.size(), 2);
    if (!b) break;
    bytes += static_cast<char>(*b);
  }
  if (bytes.empty()) return std::nullopt;
  const base::DecodedRune r = base::DecodeRune(bytes, 0);
  if (r.invalid()) return Decoded{rawByte(static_cast<unsigned char>(bytes[0])), step};
  return Decoded{r.rune, step * r.size};
}

// A backslash escape at u[i]: "\/", "\\", "\"", "\n", "\r", "\xHH",
// "\uHHHH" (a surrogate pair is joined) or "\UHHHHHHHH".
std::optional<Decoded> backslashEscape(const Units& u, std::size_t i) {
  if (u[i].value != '\\' || i + 1 >= u.size()) return std::nullopt;
  const char32_t c = u[i + 1].value;
  if (c == '/' || c == '\\' || c == '"') return Decoded{c, 2};
  if (c == 'n') return Decoded{'\n', 2};
  if (c == 'r') return Decoded{'\r', 2};
  if (c == 'x') return byteEscape(u, i, U"\\x");
  if (c == 'U') {
    const auto v = hexAt(u, i + 2, 8);
    if (!v || *v > 0x10FFFF) return std::nullopt;
    return Decoded{*v, 10};
  }
  if (c != 'u') return std::nullopt;
  const auto hi = hexAt(u, i + 2, 4);
  if (!hi) return std::nullopt;
  if (*hi >= 0xD800 && *hi <= 0xDBFF && startsWith(u, i + 6, U"\\u")) {
    if (const auto lo = hexAt(u, i + 8, 4); lo && *lo >= 0xDC00 && *lo <= 0xDFFF) {
      return Decoded{0x10000 + ((*hi - 0xD800) << 10) + (*lo - 0xDC00), 12};
    }
  }
  return Decoded{*hi, 6};
}

// A quoted-printable sequence at u[i]: bytes written "=HH", or the soft line
// break "=" at the end of a line, which reads as the line break it hides.
std::optional<Decoded> quotedPrintable(const Units& u, std::size_t i) {
  if (u[i].value != '=') return std::nullopt;
  if (startsWith(u, i + 1, U"\n")) return Decoded{'\n', 2};
  if (startsWith(u, i + 1, U"\r\n")) return Decoded{'\n', 3};
  return byteEscape(u, i, U"=");
}

// The named HTML references a forge may use for a character of a token or
// for an invisible one.
constexpr std::pair<std::string_view, char32_t> kNamedReferences[] = {
    {"amp", '&'},     {"lt", '<'},         {"gt", '>'},
    {"quot", '"'},    {"apos", '\''},      {"sol", '/'},
    {"colon", ':'},   {"period", '.'},     {"lowbar", '_'},
    {"equals", '='},  {"plus", '+'},       {"num", '#'},
    {"percnt", '%'},  {"excl", '!'},       {"quest", '?'},
    {"commat", '@'},  {"dollar", '$'},     {"ast", '*'},
    {"comma", ','},   {"semi", ';'},       {"shy", 0x00AD},
    {"zwnj", 0x200C}, {"zwj", 0x200D},     {"lrm", 0x200E},
    {"rlm", 0x200F},  {"NoBreak", 0x2060}, {"ZeroWidthSpace", 0x200B},
};

// "&name;" at u[i].
std::optional<Decoded> namedReference(const Units& u, std::size_t i) {
  constexpr std::size_t kLongest = 16;  // "&ZeroWidthSpace;"
  std::string body;
  std::size_t at = i + 1;
  while (at < u.size() && at - i <= kLongest && u[at].value != ';') {
    if (u[at].value > 0x7F) return std::nullopt;
    body += static_cast<char>(u[at].value);
    ++at;
  }
  if (at >= u.size() || u[at].value != ';') return std::nullopt;
  for (const auto& [name, value] : kNamedReferences) {
    if (body == name) return Decoded{value, at - i + 1};
  }
  return std::nullopt;
}

// An HTML character reference at u[i]: "&#DDD", "&#xHHH" (the digits run as
// far as they go, and a ";" after them belongs to it) or "&name;".
std::optional<Decoded> htmlReference(const Units& u, std::size_t i) {
  if (u[i].value != '&') return std::nullopt;
  if (!startsWith(u, i + 1, U"#")) return namedReference(u, i);
  std::size_t at = i + 2;
  const bool hex = at < u.size() && (u[at].value == 'x' || u[at].value == 'X');
  if (hex) ++at;
  const std::size_t first = at;
  uint32_t v = 0;
  for (; at < u.size(); ++at) {
    const auto d = hexValue(u[at].value);
    if (!d || (!hex && *d > 9)) break;
    v = v * (hex ? 16 : 10) + *d;
    if (v > 0x10FFFF) return std::nullopt;
  }
  if (at == first) return std::nullopt;
  if (startsWith(u, at, U";")) ++at;
  return Decoded{v, at - i};
}

// The reading below with every escape read once; nullopt when it holds none.
std::optional<Units> decodedOnce(const Units& u) {
  Units out;
  out.reserve(u.size());
  bool changed = false;
  for (std::size_t i = 0; i < u.size();) {
    std::optional<Decoded> d = backslashEscape(u, i);
    if (!d) d = byteEscape(u, i, U"%");
    if (!d) d = quotedPrintable(u, i);
    if (!d) d = htmlReference(u, i);
    if (!d) {
      out.push_back(u[i++]);
      continue;
    }
    out.push_back({d->value, u[i].begin, u[i + d->units - 1].end});
    i += d->units;
    changed = true;
  }
  if (!changed) return std::nullopt;
  return out;
}

// u without the characters that a secret may be split by unseen: line
// breaks and default-ignorable characters (a joiner, a zero-width space, a
// soft hyphen).
Units visible(const Units& u) {
  Units out;
  out.reserve(u.size());
  std::copy_if(u.begin(), u.end(), std::back_inserter(out), [](const Unit& x) {
    return x.value != '\n' && x.value != '\r' && !base::DefaultIgnorable(x.value);
  });
  return out;
}

// How many times the escapes of a text are read over again, so that a
// secret encoded twice or thrice over is seen too.
constexpr int kDecodings = 4;

Units unitsOf(std::string_view text) {
  Units out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const base::DecodedRune r = base::DecodeRune(text, i);
    const char32_t value = r.invalid() ? rawByte(static_cast<unsigned char>(text[i])) : r.rune;
    out.push_back({value, i, i + r.size});
    i += r.size;
  }
  return out;
}

}  // namespace

Units visibleUnitsOf(std::string_view text) {
  return visible(unitsOf(text));
}

std::vector<Units> readingsOf(std::string_view text) {
  Units layer = unitsOf(text);
  std::vector<Units> out{visible(layer)};
  for (int k = 0; k < kDecodings; ++k) {
    auto next = decodedOnce(layer);
    if (!next) break;
    layer = std::move(*next);
    out.push_back(visible(layer));
  }
  return out;
}

bool cutEscape(const Units& u, std::size_t at) {
  constexpr std::size_t kLongestEscape = 16;
  if (at >= u.size() || u.size() - at > kLongestEscape) return false;
  const char32_t first = u[at].value;
  if (first != '\\' && first != '%' && first != '&' && first != '=') return false;
  return std::all_of(u.begin() + static_cast<std::ptrdiff_t>(at), u.end(), [](const Unit& x) {
    const char32_t c = x.value;
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           c == '\\' || c == '%' || c == '&' || c == '#' || c == '=';
  });
}

}  // namespace larkspire::forge::spellings
