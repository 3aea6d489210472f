#include "pinyin/text.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include "base/strings.h"

namespace larkspire::pinyin {
namespace {

// Calls f(rune, bytes) for every character of s; an invalid byte comes as
// base::kRuneError with its one byte.
template <class F>
void forEachRune(std::string_view s, F f) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {  // ASCII, most of what is typed
      f(static_cast<char32_t>(s[i]), s.substr(i, 1));
      ++i;
      continue;
    }
    const base::DecodedRune d = base::DecodeRune(s, i);
    f(d.invalid() ? base::kRuneError : d.rune, s.substr(i, d.size));
    i += d.size;
  }
}

// Appends r lower-cased, or its bytes unchanged when they are not a
// character.
void appendLower(std::string& out, char32_t r, std::string_view bytes) {
  if (r < 0x80) {
    out += static_cast<char>(r >= 'A' && r <= 'Z' ? r + ('a' - 'A') : r);
  } else if (r == base::kRuneError) {
    out += bytes;
  } else if (const auto lower = static_cast<char32_t>(u_tolower(static_cast<UChar32>(r)));
             lower == r) {
    out += bytes;  // most characters, all of the Han script among them
  } else {
    out += EncodeRune(lower);
  }
}

bool isDropped(char32_t r) {
  switch (r) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\'':
    case U'\u2018':
    case U'\u2019':
      return true;
    default:
      return false;
  }
}

// Ü, ü, and Ǖ ǖ Ǘ ǘ Ǚ ǚ Ǜ ǜ.
bool isUmlautU(char32_t r) {
  return r == U'\u00DC' || r == U'\u00FC' || (r >= U'\u01D5' && r <= U'\u01DC');
}

}  // namespace

std::string EncodeRune(char32_t r) {
  char bytes[U8_MAX_LENGTH];
  std::size_t n = 0;
  U8_APPEND_UNSAFE(bytes, n, r);
  return std::string(bytes, n);
}

std::string Lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  forEachRune(s, [&](char32_t r, std::string_view bytes) { appendLower(out, r, bytes); });
  return out;
}

std::string Compact(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  forEachRune(s, [&](char32_t r, std::string_view bytes) {
    if (isDropped(r)) return;
    if (isUmlautU(r)) {
      out += 'v';
    } else {
      appendLower(out, r, bytes);
    }
  });
  return out;
}

bool IsHan(char32_t r) {
  UErrorCode status = U_ZERO_ERROR;
  return uscript_getScript(static_cast<UChar32>(r), &status) == USCRIPT_HAN && U_SUCCESS(status);
}

bool IsLetterOrDigit(char32_t r) {
  const auto c = static_cast<UChar32>(r);
  return u_isalpha(c) || u_isdigit(c);
}

}  // namespace larkspire::pinyin
