#pragma once

// What the other parts of a window ask of the branch list.

#include <string>

namespace larkspire::views::branches {

// The branches are read again.
struct Reload {};
struct Switch {
  std::string branch{};
};
// The create form, starting at startPoint.
struct CreateFrom {
  std::string startPoint{};
};

}  // namespace larkspire::views::branches
