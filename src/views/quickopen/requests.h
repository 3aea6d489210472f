#pragma once

// What the other parts of a window ask of quick open.

namespace larkspire::views::quickopen {

// The quick-open box opens.
struct Open {};

}  // namespace larkspire::views::quickopen
