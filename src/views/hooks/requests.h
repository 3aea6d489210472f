#pragma once

// What the other parts of a window ask of the hooks feature.

namespace larkspire::views::hooks {

// The hooks dialog opens.
struct Open {};

}  // namespace larkspire::views::hooks
