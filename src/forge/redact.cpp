#include "forge/redact.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/strings.h"

namespace larkspire::forge {
namespace {

// One character of an echo and the bytes of the original text it was
// spelled with: a character of the text itself, or what an escape, a
// percent-encoded sequence or an HTML reference stands for.
struct Unit {
  char32_t value;
  std::size_t begin;
  std::size_t end;
};
using Units = std::vector<Unit>;

// A byte that is not part of valid UTF-8 stands for itself, kept apart from
// every character (these values are lone surrogates, which no UTF-8 holds).
constexpr char32_t kRawByte = 0xDC00;

char32_t rawByte(unsigned char b) {
  return b < 0x80 ? b : kRawByte | b;
}

// The characters of text (or of the token), each spanning its own bytes.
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

// A decoded character and how many units of the layer below it took.
struct Decoded {
  char32_t value;
  std::size_t units;
};

// A JSON escape at u[i]: "\/", "\\", "\"" or "\uXXXX" (a surrogate pair is
// joined).
std::optional<Decoded> jsonEscape(const Units& u, std::size_t i) {
  if (u[i].value != '\\' || i + 1 >= u.size()) return std::nullopt;
  const char32_t c = u[i + 1].value;
  if (c == '/' || c == '\\' || c == '"') return Decoded{c, 2};
  if (c != 'u') return std::nullopt;
  const auto hi = hexAt(u, i + 2, 4);
  if (!hi) return std::nullopt;
  if (*hi >= 0xD800 && *hi <= 0xDBFF && i + 11 < u.size() && u[i + 6].value == '\\' &&
      u[i + 7].value == 'u') {
    if (const auto lo = hexAt(u, i + 8, 4); lo && *lo >= 0xDC00 && *lo <= 0xDFFF) {
      return Decoded{0x10000 + ((*hi - 0xD800) << 10) + (*lo - 0xDC00), 12};
    }
  }
  return Decoded{*hi, 6};
}

// A percent-encoded character at u[i]: one "%XX", or the run of them that
// spells one UTF-8 sequence.
std::optional<Decoded> percentEscape(const Units& u, std::size_t i) {
  if (u[i].value != '%') return std::nullopt;
  std::string bytes;
  std::size_t at = i;
  while (bytes.size() < 4 && at < u.size() && u[at].value == '%') {
    const auto b = hexAt(u, at + 1, 2);
    if (!b) break;
    bytes += static_cast<char>(*b);
    at += 3;
  }
  if (bytes.empty()) return std::nullopt;
  const base::DecodedRune r = base::DecodeRune(bytes, 0);
  if (r.invalid()) return Decoded{rawByte(static_cast<unsigned char>(bytes[0])), 3};
  return Decoded{r.rune, 3 * r.size};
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

// An HTML character reference at u[i]: "&#DDD;", "&#xHHH;" or "&name;".
std::optional<Decoded> htmlReference(const Units& u, std::size_t i) {
  if (u[i].value != '&') return std::nullopt;
  constexpr std::size_t kLongest = 16;  // "&ZeroWidthSpace;" and any number
  std::string body;
  std::size_t at = i + 1;
  while (at < u.size() && at - i <= kLongest && u[at].value != ';') {
    if (u[at].value > 0x7F) return std::nullopt;
    body += static_cast<char>(u[at].value);
    ++at;
  }
  if (at >= u.size() || u[at].value != ';' || body.empty()) return std::nullopt;
  const std::size_t units = at - i + 1;
  if (body[0] != '#') {
    for (const auto& [name, value] : kNamedReferences) {
      if (body == name) return Decoded{value, units};
    }
    return std::nullopt;
  }
  const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
  const std::string_view digits = std::string_view(body).substr(hex ? 2 : 1);
  if (digits.empty()) return std::nullopt;
  uint32_t v = 0;
  for (const char c : digits) {
    const auto d = hexValue(static_cast<char32_t>(c));
    if (!d || (!hex && *d > 9)) return std::nullopt;
    v = v * (hex ? 16 : 10) + *d;
    if (v > 0x10FFFF) return std::nullopt;
  }
  return Decoded{v, units};
}

// The layer below with every escape, percent-encoding and HTML reference
// read once; nullopt when it holds none.
std::optional<Units> decodedOnce(const Units& u) {
  Units out;
  out.reserve(u.size());
  bool changed = false;
  for (std::size_t i = 0; i < u.size();) {
    std::optional<Decoded> d = jsonEscape(u, i);
    if (!d) d = percentEscape(u, i);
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

// The layers of an echo: the text as it is, then with its escapes read, and
// again, so that a token encoded twice or thrice over is seen too.
constexpr int kDecodings = 4;

std::vector<Units> layersOf(std::string_view text) {
  std::vector<Units> layers{unitsOf(text)};
  for (int k = 0; k < kDecodings; ++k) {
    auto next = decodedOnce(layers.back());
    if (!next) break;
    layers.push_back(std::move(*next));
  }
  return layers;
}

// The base64 spellings of the token as part of any longer encoded text (a
// Basic credential "x-access-token:<token>" among them): for each of the three
// places the token may start in a group of three bytes, the characters that
// its bytes alone decide, in the standard and the URL-safe alphabet.
std::vector<std::u32string> base64Forms(std::string_view token) {
  constexpr std::string_view kStandard =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Shorter forms would mask ordinary words.
  constexpr std::size_t kShortest = 4;
  std::vector<std::u32string> forms;
  for (std::size_t offset = 0; offset < 3; ++offset) {
    const std::string bytes = std::string(offset, '\0') + std::string(token);
    const std::size_t firstBit = 8 * offset;
    const std::size_t endBit = 8 * bytes.size();
    std::u32string standard;
    for (std::size_t bit = (firstBit + 5) / 6 * 6; bit + 6 <= endBit; bit += 6) {
      uint32_t v = 0;
      for (std::size_t b = bit; b < bit + 6; ++b) {
        v = v << 1 | ((static_cast<unsigned char>(bytes[b / 8]) >> (7 - b % 8)) & 1);
      }
      standard += static_cast<char32_t>(kStandard[v]);
    }
    if (standard.size() < kShortest) continue;
    std::u32string urlSafe = standard;
    std::replace(urlSafe.begin(), urlSafe.end(), U'+', U'-');
    std::replace(urlSafe.begin(), urlSafe.end(), U'/', U'_');
    forms.push_back(standard);
    if (urlSafe != standard) forms.push_back(std::move(urlSafe));
  }
  return forms;
}

// A beginning of the token this long at the very end of a text is taken for
// the token cut short; shorter ones are too likely to be ordinary text.
constexpr std::size_t kCutTokenChars = 4;

// Whether the units from u[at] to the end are what is left of an escape, a
// percent-encoding or an HTML reference that the end of the text cut short.
bool cutEscape(const Units& u, std::size_t at) {
  constexpr std::size_t kLongestEscape = 16;
  if (at >= u.size() || u.size() - at > kLongestEscape) return false;
  const char32_t first = u[at].value;
  if (first != '\\' && first != '%' && first != '&') return false;
  return std::all_of(u.begin() + static_cast<std::ptrdiff_t>(at), u.end(), [](const Unit& x) {
    const char32_t c = x.value;
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           c == '\\' || c == '%' || c == '&' || c == '#';
  });
}

// How many units from u[i] on spell the needle (an invisible character
// between two of its characters is passed over), or 0. When cut may, a
// beginning of the needle that the end of the text cut short counts too,
// with what is left of a cut escape after it.
std::size_t matchAt(const Units& u, std::size_t i, std::u32string_view needle, bool cut) {
  std::size_t at = i;
  std::size_t matched = 0;
  while (matched < needle.size() && at < u.size()) {
    if (u[at].value == needle[matched]) {
      ++matched;
    } else if (matched == 0 || !base::DefaultIgnorable(u[at].value)) {
      break;
    }
    ++at;
  }
  if (matched == needle.size()) return at - i;
  if (cut && matched >= kCutTokenChars && (at == u.size() || cutEscape(u, at))) {
    return u.size() - i;
  }
  return 0;
}

struct Span {
  std::size_t begin;
  std::size_t end;
};

}  // namespace

std::string RedactToken(std::string_view text, std::string_view token) {
  if (token.empty() || text.empty()) return std::string(text);
  std::u32string plain;
  for (const Unit& u : unitsOf(token)) plain += u.value;
  const std::vector<std::u32string> encoded = base64Forms(token);

  std::vector<Span> spans;
  for (const Units& u : layersOf(text)) {
    for (std::size_t i = 0; i < u.size();) {
      std::size_t n = matchAt(u, i, plain, true);
      for (const auto& form : encoded) n = std::max(n, matchAt(u, i, form, false));
      if (n == 0) {
        ++i;
        continue;
      }
      spans.push_back({u[i].begin, u[i + n - 1].end});
      i += n;
    }
  }
  if (spans.empty()) return std::string(text);

  // Spans found in different layers may overlap: each stretch they cover
  // together becomes one mask.
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.begin < b.begin; });
  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  for (std::size_t k = 0; k < spans.size();) {
    std::size_t end = spans[k].end;
    const std::size_t begin = spans[k].begin;
    for (++k; k < spans.size() && spans[k].begin < end; ++k) end = std::max(end, spans[k].end);
    out.append(text.substr(done, begin - done));
    out += "***";
    done = end;
  }
  out.append(text.substr(done));
  return out;
}

}  // namespace larkspire::forge
