#pragma once

// What the other parts of a window ask of the automated bisect.

namespace larkspire::views::bisectrun {

// The automated bisect dialog opens.
struct Open {};
// The automated bisect run stops; its dialog reports the end.
struct Cancel {};

}  // namespace larkspire::views::bisectrun
