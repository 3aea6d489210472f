#pragma once

// The quick-open dialog: a query field over the ranked files of the open
// repository, hung near the top of the window.

namespace larkspire::views {

class DialogStack;
struct QuickOpenPart;

// Registers the dialog (620 wide, at most 88% of the window, 80 below its
// top).
void registerQuickOpenModal(DialogStack& stack, QuickOpenPart& part);

}  // namespace larkspire::views
