#pragma once

// The step of a frame both windows share: the hand-over of the pending
// toast. The main window's frame step is beginFrame (views/frame.h), the
// settings window's beginSettingsFrame (views/settings/settings_screen.h).

#include "views/framework/framework_part.h"

namespace larkspire::views {

// Takes the pending toast out of the framework's toast fields into
// handedToast and numbers it; nothing when none is pending. Each window shows
// a number once, so a toast is added to a window's toasts once and then lives
// its time there, whichever window's frame took it.
void handOverToast(FrameworkPart& fw);

}  // namespace larkspire::views
