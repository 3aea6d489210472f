#pragma once

// The bundle export, import and import-result dialogs.

namespace larkspire::views {

class DialogStack;

// Registers the three dialogs (500, 560 and 560 wide).
void registerBundleModals(DialogStack& stack);

}  // namespace larkspire::views
