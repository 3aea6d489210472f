/*
 * Keeps a byte total beside the lines, so trimming and joining need no extra counting pass.
 */
#include "views/bisectrun/bisect_output.h"

namespace larkspire::views {

void BisectOutputRing::append(std::string line) {
  bytes += static_cast<int64_t>(line.size()) + 1;
  lines.push_back(std::move(line));
  // A 30,000-byte line evicts everything older, then stays alone with bytes at 30,001.
  while (lines.size() >= 2 && (lines.size() > kBisectOutputLines || bytes > kBisectOutputBytes)) {
    bytes -= static_cast<int64_t>(lines.front().size()) + 1;
    lines.pop_front();
  }
}

std::string BisectOutputRing::joined() const {
  std::string out;
  out.reserve(static_cast<size_t>(bytes));
  for (const std::string& l : lines) {
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out;
}

}  // namespace larkspire::views
