#pragma once

// The clone dialog (a frame of its own, 560 wide) and the new-repository
// dialog (520 wide).

namespace larkspire::views {

class DialogStack;

void registerCloneModals(DialogStack& stack);

}  // namespace larkspire::views
