#pragma once

// The synchronisation's dialogs.

namespace larkspire::views {

class DialogStack;
struct SyncPart;

// Registers the pull-from modal (460 wide).
void registerSyncModals(DialogStack& stack, SyncPart& part);

}  // namespace larkspire::views
