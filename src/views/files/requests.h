#pragma once

// What the other parts of a window ask of the Files tab.

#include <cstdint>
#include <string>

namespace larkspire::views::files {

// The tree of the shown repository is read again; with ifUnlisted only when
// it has no listing yet.
struct Reload {
  bool ifUnlisted = false;
};
// A repository is being opened: the tree shows that it loads until its
// first listing.
struct ShowLoading {};
// The file at path (relative to the repository's folder) is selected in the
// tree and previewed at line.
struct OpenAt {
  std::string path;
  int64_t line = 0;
};

}  // namespace larkspire::views::files
