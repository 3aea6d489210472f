#pragma once

// What the other parts of a window ask of the stash list.

#include <string>

namespace larkspire::views::stashes {

// The stash list is read again.
struct Reload {};
// The stash list's filter text.
struct Filter {
  std::string text{};
};
// The stash the list's next load selects.
struct SelectOnReload {
  std::string stash{};
};
// The path is stashed.
struct StashFile {
  std::string path{};
};
// Files of the shown stash were restored: the detail's ticks are spent.
struct FilesRestored {};
// The create form's typed message, if any, names the stash asked about: it
// replaces *message.
struct MessageFromForm {
  std::string* message = nullptr;
};

}  // namespace larkspire::views::stashes
