#pragma once

// The Remotes dialog (680 wide) and its rename dialog (460 wide).

namespace larkspire::views {

class DialogStack;

void registerRemotesModals(DialogStack& stack);

}  // namespace larkspire::views
