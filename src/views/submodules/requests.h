#pragma once

// What the other parts of a window ask of the submodules feature.

#include <string>

namespace larkspire::views::submodules {

// The submodule list opens.
struct OpenList {};
// The submodule at path is updated; an empty path updates them all.
struct Update {
  std::string path{};
};
// The submodule at path is shown as the repository.
struct OpenAsRepository {
  std::string path;
};
// The command that updates the submodule at path goes to the clipboard.
struct CopyUpdateCommand {
  std::string path;
};

}  // namespace larkspire::views::submodules
