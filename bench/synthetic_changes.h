#pragma once

// A large change list built in memory: paths spread over a few hundred
// folders three levels deep, half of the tracked files staged and modified
// again, one in seven untracked; in path order, as a status lists them.

#include <algorithm>
#include <string>
#include <vector>

#include "model/status.h"

namespace larkspire::bench {

inline std::vector<model::Change> SyntheticChanges(int n) {
  std::vector<model::Change> out;
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    model::Change c;
    c.Path = "src/module";
    c.Path += std::to_string(i % 37);
    c.Path += "/part";
    c.Path += std::to_string(i % 11);
    c.Path += "/file";
    c.Path += std::to_string(i);
    c.Path += ".cpp";
    c.StatusLetter.assign(1, i % 7 == 0 ? '?' : 'M');
    c.Untracked = i % 7 == 0;
    c.Unstaged = true;
    c.Staged = !c.Untracked && i % 2 == 0;
    out.push_back(std::move(c));
  }
  std::sort(out.begin(), out.end(),
            [](const model::Change& a, const model::Change& b) { return a.Path < b.Path; });
  return out;
}

}  // namespace larkspire::bench
