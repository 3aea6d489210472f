#pragma once

// What the other parts of a window ask of the three-way editor.

#include <string>

namespace larkspire::views::threeway {

// The three-way editor opens on the conflicted file at path.
struct Open {
  std::string path;
};

}  // namespace larkspire::views::threeway
