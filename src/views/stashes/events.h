#pragma once

// What the stash list tells the screens around it (views/framework/events.h).

#include <string>
#include <vector>

namespace larkspire::views::stashes {

// Restoring files of a stash was chosen: their versions in the stash replace
// the work tree's, after a confirmation. One path, or several at once.
struct FileRestoreChosen {
  std::string stash;
  std::string path;
};
struct FilesRestoreChosen {
  std::string stash;
  std::vector<std::string> paths;
};

}  // namespace larkspire::views::stashes
