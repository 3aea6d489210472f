#pragma once

// The detail dialog of one pull request (760 × 780).

namespace larkspire::views {

class DialogStack;

void registerPullRequestDetail(DialogStack& stack);

}  // namespace larkspire::views
