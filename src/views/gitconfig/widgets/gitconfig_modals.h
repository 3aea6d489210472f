#pragma once

// The Git configuration viewer, the sparse-checkout dialog and the Git
// output log.

namespace larkspire::views {

class DialogStack;
struct GitConfigPart;

// Registers the three dialogs (760, 720 and 760 wide).
void registerGitConfigModals(DialogStack& stack, GitConfigPart& part);

}  // namespace larkspire::views
