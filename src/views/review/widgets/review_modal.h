#pragma once

// The "Review changes" modal, 820 px wide: the notes, the file list beside
// the output pane (the streamed or final review, its scope line, receipt,
// stale note and evidence links), and the footer.

namespace larkspire::views {

class DialogStack;
struct ReviewPart;

void registerReviewModal(DialogStack& stack, ReviewPart& part);

}  // namespace larkspire::views
