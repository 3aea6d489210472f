#pragma once

// What the other parts of a window ask of the recorded resolutions.

namespace larkspire::views::rerere {

// The recorded resolutions dialog opens.
struct Open {};

}  // namespace larkspire::views::rerere
