#pragma once

// What the other parts of a window ask of the workspace overview.

#include <string>

namespace larkspire::views::workspace {

// The open of the repository at path failed: the jumps waiting for it go.
struct OpenFailed {
  std::string path;
};

}  // namespace larkspire::views::workspace
