#pragma once

// What the other parts of a window ask of the branch review.

namespace larkspire::views::branchreview {

// The branch review opens.
struct Open {};

}  // namespace larkspire::views::branchreview
