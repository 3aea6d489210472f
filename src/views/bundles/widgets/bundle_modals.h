#pragma once

// The bundle export, import and import-result dialogs.

namespace larkspire::views {

struct BundlesPart;

class DialogStack;

// Registers the three dialogs (500, 560 and 560 wide).
void registerBundleModals(DialogStack& stack, BundlesPart& part);

}  // namespace larkspire::views
