#pragma once

// The automated bisect's output as the dialog keeps it: a ring of the
// newest lines, bounded by count and by bytes.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace larkspire::views {

// The output kept for display: at most kBisectOutputLines lines and
// kBisectOutputBytes bytes (one line feed counted per line); the oldest go
// first, the newest always stays.
inline constexpr size_t kBisectOutputLines = 200;
inline constexpr int64_t kBisectOutputBytes = 24'576;
struct BisectOutputRing {
  std::deque<std::string> lines;
  int64_t bytes = 0;
  void append(std::string line);
  void clear() {
    lines.clear();
    bytes = 0;
  }
  std::string joined() const;
};

}  // namespace larkspire::views
