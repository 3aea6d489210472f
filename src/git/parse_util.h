#pragma once

// Small text helpers shared by the parsers of git output. They never fail and
// never read past their input.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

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

// The lines of text split at each line feed (removed); the piece after the
// last one is a line too, empty when text ends with a line feed.
inline std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t from = 0;
  for (std::size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', from)) {
    lines.push_back(text.substr(from, lf - from));
    from = lf + 1;
  }
  lines.push_back(text.substr(from));
  return lines;
}

// The name of a "NAME=value" environment entry (all of it without a "=").
inline std::string_view envKey(std::string_view entry) {
  return entry.substr(0, std::min(entry.find('='), entry.size()));
}

// One entry of `git config -z` output listing keys with their values.
struct configEntry {
  std::string_view key;
  std::string_view value;  // empty for a key without a value
};

// Takes the next "<key>\n<value>\0" entry off the front of text; a value may
// hold any byte but NUL.
inline configEntry nextConfigEntry(std::string_view& text) {
  std::size_t end = text.find('\0');
  std::string_view entry = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  std::size_t nl = entry.find('\n');
  if (nl == std::string_view::npos) return {entry, {}};
  return {entry.substr(0, nl), entry.substr(nl + 1)};
}

}  // namespace larkspire::git
