#pragma once

// The "Conflict memory" dialog.

namespace larkspire::views {

class DialogStack;

// Registers the conflict memory dialog (680 wide).
void registerRerereModal(DialogStack& stack);

}  // namespace larkspire::views
