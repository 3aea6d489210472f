#include "forge/redact.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "forge/spellings.h"

namespace larkspire::forge {
namespace {

using spellings::Units;

// A spelling of the token to look for in every reading of a text. A part of
// it counts on its own from a length on: its first prefixFrom characters or
// more, its last suffixFrom characters or more (kNever: none).
constexpr std::size_t kNever = SIZE_MAX;

struct Needle {
  std::u32string chars;
  bool cut = false;  // a beginning that the end of the text cut short counts
  std::size_t prefixFrom = kNever;
  std::size_t suffixFrom = kNever;
  std::u32string reversed;  // chars backwards when an end counts alone
  std::vector<std::size_t> z;
  std::vector<std::size_t> reversedZ;
};

// A token this long may show in part: its beginning or its end, as long as
// the part spells kPartBytes of it (a log line that shortens it, an echo
// that drops its first characters). Shorter tokens show only whole.
constexpr std::size_t kLongToken = 16;
constexpr std::size_t kPartBytes = 8;

// A beginning of the token this long at the very end of a text is taken for
// the token cut short; shorter ones are too likely to be ordinary text.
constexpr std::size_t kCutTokenChars = 4;

// For each position of s the length of the longest beginning of s that
// starts there (the Z-array; z[0] is the whole length).
std::vector<std::size_t> selfPrefixes(std::u32string_view s) {
  std::vector<std::size_t> z(s.size(), 0);
  if (!s.empty()) z[0] = s.size();
  for (std::size_t i = 1, l = 0, r = 0; i < s.size(); ++i) {
    if (i < r) z[i] = std::min(r - i, z[i - l]);
    while (i + z[i] < s.size() && s[z[i]] == s[i + z[i]]) ++z[i];
    if (i + z[i] > r) l = i, r = i + z[i];
  }
  return z;
}

// The length from which the run of characters from first on stands out in
// running text: it holds a digit or a sign, or small letters and two
// capitals or more. A word of plain letters ("password", "Password",
// "IMPORTANT") is ordinary text.
template <class It>
std::size_t distinctFrom(It first, It last) {
  bool small = false;
  int capitals = 0;
  std::size_t length = 0;
  for (It it = first; it != last; ++it) {
    ++length;
    const char32_t c = *it;
    if (c >= 'A' && c <= 'Z') {
      ++capitals;
    } else if (c >= 'a' && c <= 'z') {
      small = true;
    } else {
      return length;
    }
    if (small && capitals >= 2) return length;
  }
  return kNever;
}

// A needle whose beginnings and ends of at least shortest characters count
// alone (none when shortest is kNever); of the token as it is, only those
// that stand out in running text.
Needle needleOf(std::u32string chars, bool cut, std::size_t shortest, bool plainText) {
  Needle n{std::move(chars), cut, shortest, shortest, {}, {}, {}};
  n.z = selfPrefixes(n.chars);
  if (shortest == kNever) return n;
  if (plainText) {
    n.prefixFrom = std::max(shortest, distinctFrom(n.chars.begin(), n.chars.end()));
    n.suffixFrom = std::max(shortest, distinctFrom(n.chars.rbegin(), n.chars.rend()));
  }
  if (n.suffixFrom < n.chars.size()) {
    n.reversed.assign(n.chars.rbegin(), n.chars.rend());
    n.reversedZ = selfPrefixes(n.reversed);
  }
  return n;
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

// The token's bytes as hexadecimal digits, small and capital.
std::vector<std::u32string> hexForms(std::string_view token) {
  // Shorter runs of digits turn up in every hash.
  constexpr std::size_t kShortest = 8;
  if (2 * token.size() < kShortest) return {};
  std::u32string small;
  std::u32string capital;
  for (const char ch : token) {
    const unsigned b = static_cast<unsigned char>(ch);
    for (const unsigned d : {b >> 4U, b & 0xFU}) {
      small += static_cast<char32_t>("0123456789abcdef"[d]);
      capital += static_cast<char32_t>("0123456789ABCDEF"[d]);
    }
  }
  if (small == capital) return {std::move(small)};
  return {std::move(small), std::move(capital)};
}

// The spellings of the token to look for in every reading.
std::vector<Needle> needlesOf(std::string_view token) {
  std::u32string plain;
  for (const auto& u : spellings::visibleUnitsOf(token)) plain += u.value;
  // Parts of a long token count once they spell kPartBytes of it.
  const bool partsCount = plain.size() >= kLongToken;
  const auto from = [&](std::size_t chars) { return partsCount ? chars : kNever; };
  std::vector<Needle> out;
  out.push_back(needleOf(std::move(plain), true, from(kPartBytes), true));
  for (auto& form : base64Forms(token)) {
    out.push_back(needleOf(std::move(form), false, from((8 * kPartBytes + 5) / 6), false));
  }
  for (auto& form : hexForms(token)) {
    out.push_back(needleOf(std::move(form), false, from(2 * kPartBytes), false));
  }
  return out;
}

// For each position of hay the length of the longest beginning of needle
// that starts there, in out; z is selfPrefixes of needle. Linear in both.
void commonPrefixes(std::u32string_view needle, const std::vector<std::size_t>& z,
                    std::u32string_view hay, std::vector<std::size_t>& out) {
  out.assign(hay.size(), 0);
  // hay[l, r) is the rightmost stretch seen that spells a beginning of needle.
  for (std::size_t i = 0, l = 0, r = 0; i < hay.size(); ++i) {
    std::size_t k = i < r ? std::min(r - i, z[i - l]) : 0;
    if (i + k >= r) {
      while (k < needle.size() && i + k < hay.size() && hay[i + k] == needle[k]) ++k;
      if (i + k > r) l = i, r = i + k;
    }
    out[i] = k;
  }
}

struct Span {
  std::size_t begin;
  std::size_t end;
};

// A reading of the text with its characters forwards and backwards.
struct Reading {
  const Units& units;
  std::u32string forward;
  std::u32string backward;

  explicit Reading(const Units& u) : units(u) {
    forward.reserve(u.size());
    for (const auto& x : u) forward += x.value;
    backward.assign(forward.rbegin(), forward.rend());
  }
};

// The spans of the original text where the reading spells the needle, whole
// or in a part that counts; lengths is room for the work.
void findIn(const Reading& r, const Needle& needle, std::vector<Span>& spans,
            std::vector<std::size_t>& lengths) {
  const Units& u = r.units;
  const std::size_t n = u.size();
  const std::size_t m = needle.chars.size();
  const auto add = [&](std::size_t first, std::size_t last) {
    spans.push_back({u[first].begin, u[last - 1].end});
  };

  commonPrefixes(needle.chars, needle.z, r.forward, lengths);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t len = lengths[i];
    if (len == 0) continue;
    if (len == m || len >= needle.prefixFrom) {
      add(i, i + len);
    } else if (needle.cut && len >= kCutTokenChars &&
               (i + len == n || spellings::cutEscape(u, i + len))) {
      add(i, n);
    }
  }

  if (needle.reversed.empty()) return;
  commonPrefixes(needle.reversed, needle.reversedZ, r.backward, lengths);
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t len = lengths[j];
    if (len < m && len >= needle.suffixFrom) add(n - j - len, n - j);
  }
}

}  // namespace

std::string RedactToken(std::string_view text, std::string_view token) {
  if (token.empty() || text.empty()) return std::string(text);
  const std::vector<Needle> needles = needlesOf(token);
  std::vector<Span> spans;
  std::vector<std::size_t> lengths;
  for (const Units& units : spellings::readingsOf(text)) {
    const Reading reading(units);
    for (const Needle& needle : needles) findIn(reading, needle, spans, lengths);
  }
  if (spans.empty()) return std::string(text);

  // Spans found in different readings may overlap: each stretch they cover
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
