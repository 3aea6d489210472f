#include "forge/redact.h"

#include <cstdint>
#include <optional>

namespace larkspire::forge {
namespace {

std::optional<uint32_t> hexDigits(std::string_view s, std::size_t n) {
  if (s.size() < n) return std::nullopt;
  uint32_t v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[i];
    uint32_t d;
    if (c >= '0' && c <= '9') {
      d = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    v = v * 16 + d;
  }
  return v;
}

// One character of an echo at the front of s: the code point it stands for
// and the bytes it spans. A JSON escape gives a UTF-16 unit (a surrogate
// pair is joined); a percent escape or a plain byte gives one byte, which
// matches the token byte by byte.
struct Unit {
  uint32_t value;
  std::size_t length;
  bool codePoint;  // value is a code point (JSON escape), else a byte
};

Unit unitAt(std::string_view s) {
  if (s[0] == '\\' && s.size() >= 2) {
    switch (s[1]) {
      case '/':
      case '\\':
      case '"':
        return {static_cast<unsigned char>(s[1]), 2, true};
      case 'u':
        if (auto hi = hexDigits(s.substr(2), 4)) {
          if (*hi >= 0xD800 && *hi <= 0xDBFF && s.size() >= 12 && s[6] == '\\' && s[7] == 'u') {
            if (auto lo = hexDigits(s.substr(8), 4); lo && *lo >= 0xDC00 && *lo <= 0xDFFF) {
              return {0x10000 + ((*hi - 0xD800) << 10) + (*lo - 0xDC00), 12, true};
            }
          }
          return {*hi, 6, true};
        }
        break;
      default:
        break;
    }
  }
  if (s[0] == '%') {
    if (auto b = hexDigits(s.substr(1), 2)) return {*b, 3, false};
  }
  return {static_cast<unsigned char>(s[0]), 1, false};
}

// The code point of the UTF-8 sequence at the front of token and its length
// (a byte that starts none stands for itself).
std::pair<uint32_t, std::size_t> tokenCodePoint(std::string_view token) {
  const auto lead = static_cast<unsigned char>(token[0]);
  std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (n > token.size()) n = 1;
  if (n == 1) return {lead, 1};
  uint32_t c = lead & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(token[i]);
    if ((b & 0xC0) != 0x80) return {lead, 1};
    c = (c << 6) | (b & 0x3F);
  }
  return {c, n};
}

struct Match {
  std::size_t length = 0;   // bytes of text spelling the token
  std::size_t matched = 0;  // bytes of the token they spell
};

// How much of token the echo at the front of text spells out.
Match matchAt(std::string_view text, std::string_view token) {
  Match m;
  while (m.matched < token.size() && m.length < text.size()) {
    const Unit u = unitAt(text.substr(m.length));
    if (u.codePoint) {
      const auto [cp, n] = tokenCodePoint(token.substr(m.matched));
      if (u.value != cp) break;
      m.matched += n;
    } else {
      if (u.value != static_cast<unsigned char>(token[m.matched])) break;
      m.matched += 1;
    }
    m.length += u.length;
  }
  return m;
}

// A beginning of the token this long at the very end of a text is taken for
// the token cut short; shorter ones are too likely to be ordinary text.
constexpr std::size_t kCutTokenBytes = 4;

}  // namespace

std::string RedactToken(std::string_view text, std::string_view token) {
  if (token.empty() || text.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const Match m = matchAt(text.substr(i), token);
    const bool whole = m.matched == token.size();
    const bool cutShort = i + m.length == text.size() && m.matched >= kCutTokenBytes;
    if (m.length > 0 && (whole || cutShort)) {
      out += "***";
      i += m.length;
      continue;
    }
    out += text[i++];
  }
  return out;
}

}  // namespace larkspire::forge
