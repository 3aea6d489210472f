#pragma once

// What the Files tab tells the screens around it (views/framework/events.h).

namespace larkspire::views::files {

// The preview's Wrap button was pressed: the diffs and the previews, which
// share the choice, wrap their long lines or stop.
struct WrapToggled {};

}  // namespace larkspire::views::files
