#pragma once

// The "LFS" panel: tracked patterns and the remote's locks.

namespace larkspire::views {

struct LFSPart;
class DialogStack;

// Registers the LFS panel (660 wide).
void registerLFSModal(DialogStack& stack, LFSPart& part);

}  // namespace larkspire::views
