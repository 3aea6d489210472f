#pragma once

// What the other parts of a window ask of the clone feature.

namespace larkspire::views::clone {

// The clone dialog opens.
struct Open {};
// A new repository is made in a folder the user picks.
struct NewRepository {};

}  // namespace larkspire::views::clone
