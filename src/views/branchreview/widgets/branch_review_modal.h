#pragma once

// The branch review modal (860 × 720): the base row, what a review sends,
// the agent's streamed reply, the review with its findings and receipt, and
// the footer. A frame of its own: its header carries the title, Cancel while
// a review runs, and the × that cancels a running review before closing.

namespace larkspire::views {

class DialogStack;
struct BranchReviewPart;

void registerBranchReviewModal(DialogStack& stack, BranchReviewPart& part);

}  // namespace larkspire::views
