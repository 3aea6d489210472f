#pragma once

// What the other parts of a window ask of the LFS panel.

namespace larkspire::views::lfs {

// The LFS panel opens at its patterns.
struct OpenPatterns {};
// The LFS panel opens at its locks.
struct OpenLocks {};

}  // namespace larkspire::views::lfs
