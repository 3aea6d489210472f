#pragma once

// What the other parts of a window ask of the repositories feature.

#include <string>

namespace larkspire::views::repos {

// The repository in folder is opened and shown.
struct Open {
  std::string folder;
};
// The folder dialog; a chosen folder is opened.
struct Choose {};
// The shown repository's open stops and nothing is shown (its tab and
// memory stay).
struct Close {};
// The path is taken off the recent list.
struct ForgetRecent {
  std::string path;
};
// The stored Git executable setting, given with every settings snapshot the
// window takes: a new value opens the window's repositories again, with the
// Git it names.
struct GitExecutableSetting {
  std::string value;
};
// The shown repository's LFS objects are downloaded.
struct PullLFS {};
// The notice of an interrupted batch: the recovery list opens and the
// batch's record goes.
struct AcknowledgeBatch {};

}  // namespace larkspire::views::repos
