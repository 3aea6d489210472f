#pragma once

// The steps of a frame both windows share: the hand-over of the pending
// toast and the toasts withdrawn. The main window's frame step is beginFrame (views/frame.h), the
// settings window's beginSettingsFrame (views/settings/settings_screen.h).

#include <cstdint>
#include <string>
#include <vector>

#include "views/framework/framework_part.h"

namespace larkspire::views {

// Takes the pending toast out of the framework's toast fields into
// handedToast and numbers it; nothing when none is pending. Each window shows
// a number once, so a toast is added to a window's toasts once and then lives
// its time there, whichever window's frame took it.
void handOverToast(FrameworkPart& fw);

// Takes back the toast of this message wherever it shows, pending or
// handed over: what it said no longer holds.
void withdrawToast(FrameworkPart& fw, std::string message);
// The messages withdrawn since the window's last look; seen is the window's
// own number of that look, moved on.
std::vector<std::string> takeWithdrawnToasts(const FrameworkPart& fw, uint64_t& seen);

}  // namespace larkspire::views
