/*
 * Turns file names into text that JSON can hold and back again, leaving valid UTF-8 unchanged and
 * writing other names as hex digits behind a NUL.
 */
#include "service/recovery/path_text.h"

#include "base/strings.h"

namespace larkspire::service {

std::string pathText(const std::string& path) {
  if (base::ValidUTF8(path)) return path;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(1, '\0');
  for (unsigned char c : path) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

std::string pathFromText(const std::string& text) {
  // An encoded name has odd length, the NUL plus two digits per byte: bytes 61 ff become NUL and
  // "61ff", five characters.
  if (text.empty() || text[0] != '\0' || text.size() % 2 == 0) return text;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 1; i < text.size(); i += 2) {
    const int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return text;
    out.push_back(static_cast<char>(hi << 4 | lo));
  }
  return out;
}

}  // namespace larkspire::service
