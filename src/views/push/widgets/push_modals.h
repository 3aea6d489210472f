#pragma once

// The push dialogs: push-as (HEAD to a chosen remote branch) and the push
// preflight with its findings, notes and typed confirmation.

#include "views/kit/dialog_stack.h"

namespace larkspire::views {

struct PushPart;

void registerPushModals(DialogStack& stack, PushPart& part);

}  // namespace larkspire::views
