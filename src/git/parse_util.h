#pragma once

// Small text helpers shared by the parsers of git output. They never fail and
// never read past their input.

#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace larkspire::git {

// text as a base-10 64-bit integer with an optional "+" or "-", nothing else
// around it; nothing when it does not read as one or does not fit.
inline std::optional<int64_t> parseInt64(std::string_view text) {
  // from_chars reads a "-" of its own, but no "+".
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  }
  int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Splits text at sep into at most out.size() pieces (out not empty); the last
// piece keeps any separators it holds. Returns how many pieces were filled.
inline std::size_t splitN(std::string_view text, char sep, std::span<std::string_view> out) {
  std::size_t count = 0;
  while (count + 1 < out.size()) {
    std::size_t at = text.find(sep);
    if (at == std::string_view::npos) break;
    out[count++] = text.substr(0, at);
    text.remove_prefix(at + 1);
  }
  out[count++] = text;
  return count;
}

// Takes the next line off the front of text: up to its line feed (removed),
// without one trailing carriage return.
inline std::string_view nextLine(std::string_view& text) {
  std::size_t lf = text.find('\n');
  std::string_view line = text.substr(0, lf);
  text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

}  // namespace larkspire::git
