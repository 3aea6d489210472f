#pragma once

// What the other parts of a window ask of the commit split.

#include <string>

namespace larkspire::views::split {

// The split composer opens on commit when it can be split; subject is shown
// until the commit's details load.
struct SplitCommit {
  std::string commit;
  std::string subject{};
};

}  // namespace larkspire::views::split
