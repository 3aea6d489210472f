#pragma once

// What the other parts of a window ask of the bulk runs.

namespace larkspire::views::batch {

// The failed repositories of the last run are retried, after clearing
// their locks.
struct Retry {};

}  // namespace larkspire::views::batch
