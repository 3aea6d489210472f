#pragma once

// The Remotes dialog (680 wide) and its rename dialog (460 wide).

namespace larkspire::views {

struct RemotesPart;
class DialogStack;

void registerRemotesModals(DialogStack& stack, RemotesPart& part);

}  // namespace larkspire::views
