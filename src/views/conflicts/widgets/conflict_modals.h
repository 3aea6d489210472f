#pragma once

// The block resolver ("Resolve blocks") with its cards, made only for the
// blocks in view, and the whole-file editor ("Edit whole file").

#include "views/kit/dialog_stack.h"

namespace larkspire::views {

struct ConflictsPart;

void registerConflictModals(DialogStack& stack, ConflictsPart& part);

}  // namespace larkspire::views
