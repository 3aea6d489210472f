#pragma once

// What the other parts of a window ask of the three-way editor.

#include <string>

namespace larkspire::views::threeway {

// The three-way editor opens on the conflicted file at path.
struct Open {
  std::string path;
};
// The three-way editor takes the session's conflictViewWrite.
struct AdoptWrite {};

}  // namespace larkspire::views::threeway
