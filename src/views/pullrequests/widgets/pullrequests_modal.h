#pragma once

// The pull request list (760 wide) and the create dialog (560 wide).

namespace larkspire::views {

class DialogStack;

void registerPullRequestsModals(DialogStack& stack);

}  // namespace larkspire::views
