#pragma once

// What the other parts of a window ask of the bundles feature.

namespace larkspire::views::bundles {

// The shown repository is written to a bundle the user names.
struct Export {};
// A bundle the user picks is imported.
struct Import {};

}  // namespace larkspire::views::bundles
