#pragma once

// What the other parts of a window ask of the tags feature.

#include <string>

namespace larkspire::views::tags {

// The tag list opens; a new tag starts at startPoint, HEAD when empty.
struct Open {
  std::string startPoint{};
};

}  // namespace larkspire::views::tags
