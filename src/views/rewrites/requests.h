#pragma once

// What the other parts of a window ask of the history rewrites.

namespace larkspire::views::rewrites {

// The history rewrites dialog opens.
struct Open {};

}  // namespace larkspire::views::rewrites
