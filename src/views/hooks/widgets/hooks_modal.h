#pragma once

// The Git hooks dialog and the hook editor.

namespace larkspire::views {

struct HooksPart;

class DialogStack;

// Registers the hooks dialog (620 wide) and the hook editor (780 wide).
void registerHooksModals(DialogStack& stack, HooksPart& part);

}  // namespace larkspire::views
