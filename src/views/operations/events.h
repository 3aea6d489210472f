#pragma once

// What the operations tell the screens around them (views/framework/events.h).

namespace larkspire::views::operations {

// An interactive rebase started and rewrote the commits it was given: a
// selection of them names commits that are gone.
struct CommitsRewritten {};

}  // namespace larkspire::views::operations
