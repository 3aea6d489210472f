#pragma once

// The "Conflict memory" dialog.

namespace larkspire::views {

struct RererePart;

class DialogStack;

// Registers the conflict memory dialog (680 wide).
void registerRerereModal(DialogStack& stack, RererePart& part);

}  // namespace larkspire::views
