#pragma once

// The agent permission prompt and the automation approval prompt: dialog
// bodies synced from the framework's prompt fields. Neither has a default button,
// and focus enters each on its text, not on a button, so an Enter typed
// elsewhere as the prompt appears answers nothing.

#include "views/kit/dialog_stack.h"

namespace larkspire::views {

// Registers both prompts with the window's dialogs.
void registerPrompts(DialogStack& dialogs);

}  // namespace larkspire::views
