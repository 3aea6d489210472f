#pragma once

// The AI proposals' dialog: the header with Cancel and ×, the scope and
// disclosure lines, the streamed reply while the agent answers, the
// warnings about what of the reply could not be used, and one card per
// proposal with its preview against the block's "ours" text, its edit
// buffer and its Apply button. Agent text is always shown as plain text.

#include "views/kit/dialog_stack.h"

namespace larkspire::views {

struct ConflictAIPart;

void registerConflictAIModal(DialogStack& stack, ConflictAIPart& part);

}  // namespace larkspire::views
