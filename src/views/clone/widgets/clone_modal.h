#pragma once

// The clone dialog (a frame of its own, 560 wide) and the new-repository
// dialog (520 wide).

namespace larkspire::views {

class DialogStack;
struct ClonePart;

void registerCloneModals(DialogStack& stack, ClonePart& part);

}  // namespace larkspire::views
