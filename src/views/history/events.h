#pragma once

// What the history tells the screens around it (views/framework/events.h).

#include <string>

namespace larkspire::views::history {

// "Restore this file" was chosen for a file of a commit: its version at the
// commit replaces the work tree's, after a confirmation.
struct CommitFileRestoreChosen {
  std::string commit;
  std::string path;
};

}  // namespace larkspire::views::history
