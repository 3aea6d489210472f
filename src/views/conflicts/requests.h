#pragma once

// What the other parts of a window ask of the conflict block resolver.

#include <string>

namespace larkspire::views::conflicts {

// The block resolver opens on the conflicted file at path.
struct OpenBlocks {
  std::string path;
};
// The block resolver and its whole-file editor close.
struct Close {};

enum class ResolveSide { Ours, Theirs, Both };
// The conflicted file at path is resolved whole by taking one side, or both.
struct Resolve {
  std::string path;
  ResolveSide side = ResolveSide::Ours;
};

}  // namespace larkspire::views::conflicts
