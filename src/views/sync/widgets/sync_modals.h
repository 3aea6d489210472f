#pragma once

// The synchronisation's dialogs.

namespace larkspire::views {

class DialogStack;

// Registers the pull-from modal (460 wide).
void registerSyncModals(DialogStack& stack);

}  // namespace larkspire::views
