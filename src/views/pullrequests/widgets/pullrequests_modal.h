#pragma once

// The pull request list (760 wide) and the create dialog (560 wide).

namespace larkspire::views {

class DialogStack;
struct PullRequestsPart;

void registerPullRequestsModals(DialogStack& stack, PullRequestsPart& part);

}  // namespace larkspire::views
