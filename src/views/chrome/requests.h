#pragma once

// What the other parts of a window ask of the chrome.

#include <string>

namespace larkspire::views::chrome {

// The language of the tag; an empty one follows the system.
struct SetLanguage {
  std::string tag{};
};

}  // namespace larkspire::views::chrome
