#pragma once

// The Submodules dialog.

namespace larkspire::views {

class DialogStack;

// Registers the Submodules dialog (620 wide).
void registerSubmodulesModal(DialogStack& stack);

}  // namespace larkspire::views
