#pragma once

// File content for diff tests: "line 1\n" … "line <n>\n", with edits.

#include <map>
#include <string>

namespace larkspire::testing {

// edits: line number → its new text; "" drops the line.
inline std::string NumberedLines(int n, const std::map<int, std::string>& edits = {}) {
  std::string out;
  for (int i = 1; i <= n; ++i) {
    auto it = edits.find(i);
    if (it == edits.end()) {
      out += "line " + std::to_string(i) + '\n';
    } else if (!it->second.empty()) {
      out += it->second + '\n';
    }
  }
  return out;
}

}  // namespace larkspire::testing
