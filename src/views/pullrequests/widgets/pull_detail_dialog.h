#pragma once

// The detail dialog of one pull request (760 × 780).

namespace larkspire::views {

class DialogStack;
struct PullRequestsPart;

void registerPullRequestDetail(DialogStack& stack, PullRequestsPart& part);

}  // namespace larkspire::views
