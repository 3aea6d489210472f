#pragma once

// What the other parts of a window ask of the Git configuration feature.

namespace larkspire::views::gitconfig {

// The Git configuration view opens.
struct Open {};
// The sparse-checkout dialog opens.
struct OpenSparseCheckout {};
// The Git command log shows and is loaded into its dialog.
struct ShowOutput {};

}  // namespace larkspire::views::gitconfig
