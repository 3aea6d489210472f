#pragma once

// What the other parts of a window ask of pushing.

#include <string>

namespace larkspire::views::push {

// The current branch with every option off.
struct Push {};
struct OpenPushAs {};
// The current branch to the remote, with every option off.
struct PushToRemote {
  std::string remote{};
};
// The tag, empty for all, to the remote, through the preflight.
struct PushTags {
  std::string remote{};
  std::string tag{};
};

}  // namespace larkspire::views::push
