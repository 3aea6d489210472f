#pragma once

// What the repositories feature tells the other screens as it opens, switches
// and closes repositories (views/framework/events.h).

#include <string>

namespace larkspire::views::repos {

// The window turns to the repository of key (a switch, an open): the commit
// box files its draft under the repository it was written for and shows
// key's. An empty key is a close: the draft is filed and the box empties.
struct DraftOwnerChanged {
  std::string key;
};

// The open of the folder path failed.
struct OpenFailed {
  std::string path;
};

}  // namespace larkspire::views::repos
