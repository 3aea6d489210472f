#pragma once

// What the other parts of a window ask of the editors feature.

#include <string>

namespace larkspire::views::editors {

// The file at an absolute path opens at line (0: no line) in the preferred
// editor, else with the system's default application.
struct Open {
  std::string path;
  int line = 0;
};

}  // namespace larkspire::views::editors
