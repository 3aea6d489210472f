#pragma once

// What the conflict views ask of the AI proposals for the file they show.

#include <string>

namespace larkspire::views::conflictai {

// A view opens the file at path; proposals of another file go.
struct Prepare {
  std::string path;
};
// A view loaded the blocks of the file at path again.
struct Recheck {
  std::string path;
};
// A view's own write changed the file at path.
struct MarkStale {
  std::string path;
};
// The agent is asked about the open view's blocks.
struct Suggest {};

}  // namespace larkspire::views::conflictai
