#include "logging/line_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "base/strings.h"

namespace larkspire::logging::format {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// ASCII that may stand in a JSON string as it is: printable, neither quote
// nor backslash (DEL included, as JSON allows it).
bool jsonSafe(unsigned char b) {
  return b >= 0x20 && b != '"' && b != '\\' && b < 0x80;
}

// Shortest round-trip digits of v in the given notation.
std::string_view shortest(char (&buf)[64], double v, std::chars_format notation) {
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, notation);
  if (ec != std::errc()) return {};
  return {buf, static_cast<std::size_t>(end - buf)};
}

// The decimal exponent of v's shortest scientific form.
int exponentOf(std::string_view scientific) {
  auto e = scientific.find('e');
  int exp = 0;
  std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1),
                  scientific.data() + scientific.size(), exp);
  return exp;
}

// Non-finite values in the words Go uses for them.
bool appendNonFinite(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
  } else if (std::isinf(v)) {
    out += v > 0 ? "+Inf" : "-Inf";
  } else {
    return false;
  }
  return true;
}

// Text built from its end backwards, as durations are.
class Backwards {
 public:
  void Put(char c) { buf_[--pos_] = c; }
  void Put(std::string_view s) {
    for (auto it = s.rbegin(); it != s.rend(); ++it) Put(*it);
  }
  void PutInt(uint64_t v) {
    do {
      Put(static_cast<char>('0' + v % 10));
      v /= 10;
    } while (v != 0);
  }
  // The digits of the fraction v / 10^prec without trailing zeros (and
  // without the dot when it is zero); returns the whole part.
  uint64_t PutFraction(uint64_t v, int prec) {
    bool print = false;
    for (int i = 0; i < prec; ++i) {
      const auto digit = static_cast<char>('0' + v % 10);
      print = print || digit != '0';
      if (print) Put(digit);
      v /= 10;
    }
    if (print) Put('.');
    return v;
  }
  std::string_view View() const { return {buf_ + pos_, sizeof buf_ - pos_}; }

 private:
  char buf_[32];
  std::size_t pos_ = sizeof buf_;
};

// Whether a non-ASCII rune may stand unquoted: base::Quote keeps exactly the
// printable runes as they are.
bool printableRune(std::string_view utf8) {
  return base::Quote(utf8).size() == utf8.size() + 2;
}

}  // namespace

void AppendJSONString(std::string& out, std::string_view s) {
  out += '"';
  std::size_t start = 0;
  auto flush = [&](std::size_t upto) { out.append(s.substr(start, upto - start)); };
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (jsonSafe(b)) {
        ++i;
        continue;
      }
      flush(i);
      out += '\\';
      switch (b) {
        case '\\':
        case '"':
          out += static_cast<char>(b);
          break;
        case '\n':
          out += 'n';
          break;
        case '\r':
          out += 'r';
          break;
        case '\t':
          out += 't';
          break;
        default:
          out += "u00";
          out += kHex[b >> 4];
          out += kHex[b & 0xF];
      }
      start = ++i;
      continue;
    }
    const base::DecodedRune r = base::DecodeRune(s, i);
    if (r.invalid()) {
      flush(i);
      out += "\\ufffd";
      start = ++i;
      continue;
    }
    // Valid JSON, but JavaScript reads these two as line ends.
    if (r.rune == U'\u2028' || r.rune == U'\u2029') {
      flush(i);
      out += "\\u202";
      out += kHex[r.rune & 0xF];
      start = i += r.size;
      continue;
    }
    i += r.size;
  }
  flush(s.size());
  out += '"';
}

void AppendJSONFloat(std::string& out, double v) {
  if (!std::isfinite(v)) {
    std::string word;
    appendNonFinite(word, v);
    AppendJSONString(out, word);
    return;
  }
  char buf[64];
  const double abs = std::fabs(v);
  if (abs != 0 && (abs < 1e-6 || abs >= 1e21)) {
    std::string s(shortest(buf, v, std::chars_format::scientific));
    // "1e-07" becomes "1e-7".
    const std::size_t n = s.size();
    if (n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') s.erase(n - 2, 1);
    out += s;
  } else {
    out += shortest(buf, v, std::chars_format::fixed);
  }
}

void AppendTextFloat(std::string& out, double v) {
  if (appendNonFinite(out, v)) return;
  char buf[64];
  std::string_view scientific = shortest(buf, v, std::chars_format::scientific);
  const int exp = exponentOf(scientific);
  if (v != 0 && (exp < -4 || exp >= 6)) {
    out += scientific;
    return;
  }
  out += shortest(buf, v, std::chars_format::fixed);
}

void AppendDuration(std::string& out, std::chrono::nanoseconds d) {
  const int64_t count = d.count();
  // Unsigned negation keeps the most negative value exact.
  uint64_t u = count < 0 ? 0 - static_cast<uint64_t>(count) : static_cast<uint64_t>(count);
  Backwards b;
  if (u == 0) {
    b.Put("0s");
  } else if (u < 1'000'000'000) {
    // Below a second: one unit with a fraction.
    int prec = 6;
    std::string_view unit = "ms";
    if (u < 1'000) {
      prec = 0;
      unit = "ns";
    } else if (u < 1'000'000) {
      prec = 3;
      unit = "\u00b5s";
    }
    b.Put(unit);
    b.PutInt(b.PutFraction(u, prec));
  } else {
    b.Put('s');
    u = b.PutFraction(u, 9);
    b.PutInt(u % 60);
    u /= 60;
    if (u > 0) {
      b.Put('m');
      b.PutInt(u % 60);
      u /= 60;
      if (u > 0) {
        b.Put('h');
        b.PutInt(u);
      }
    }
  }
  if (count < 0) b.Put('-');
  out += b.View();
}

std::string RFC3339Millis(const base::Time& t) {
  const int32_t nanos = t.Nanosecond();
  std::string s = t.Add(std::chrono::nanoseconds(-nanos)).RFC3339Nano();
  // Whole seconds end at "THH:MM:SS"; the zone follows.
  const auto seconds_end = s.find('T') + 9;
  const int millis = nanos / 1'000'000;
  const char digits[] = {'.', static_cast<char>('0' + millis / 100),
                         static_cast<char>('0' + millis / 10 % 10),
                         static_cast<char>('0' + millis % 10)};
  s.insert(seconds_end, digits, sizeof digits);
  return s;
}

bool NeedsQuoting(std::string_view s) {
  if (s.empty()) return true;
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      // A backslash alone does not force quotes.
      if (b != '\\' && (b == ' ' || b == '=' || !jsonSafe(b))) return true;
      ++i;
      continue;
    }
    const base::DecodedRune r = base::DecodeRune(s, i);
    if (r.rune == base::kRuneError || !printableRune(s.substr(i, r.size))) return true;
    i += r.size;
  }
  return false;
}

void AppendTextString(std::string& out, std::string_view s) {
  if (NeedsQuoting(s)) {
    out += base::Quote(s);
  } else {
    out += s;
  }
}

}  // namespace larkspire::logging::format
