#pragma once

// The "LFS" panel: tracked patterns and the remote's locks.

namespace larkspire::views {

class DialogStack;

// Registers the LFS panel (660 wide).
void registerLFSModal(DialogStack& stack);

}  // namespace larkspire::views
