#pragma once

// The Submodules dialog.

namespace larkspire::views {

struct SubmodulesPart;

class DialogStack;

// Registers the Submodules dialog (620 wide).
void registerSubmodulesModal(DialogStack& stack, SubmodulesPart& part);

}  // namespace larkspire::views
