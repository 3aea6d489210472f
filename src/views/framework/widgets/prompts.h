#pragma once

// The agent permission prompt and the automation approval prompt: dialog
// bodies synced from the framework's prompt fields. Both let something outside
// change the repository, so the refusal (Reject, Deny) is the default: focus
// rests on it, and Enter on it or Escape refuses. Each request that shows,
// the first or the next one behind an answered one, ignores clicks and keys
// for a moment, so an answer meant for what was there before answers
// nothing. What the agent or the client sent is drawn bounded: a long title,
// many locations or options, or a long name never push the buttons away.

#include "views/kit/dialog_stack.h"

namespace larkspire::views {

// Registers both prompts with the window's dialogs.
void registerPrompts(DialogStack& dialogs);

}  // namespace larkspire::views
