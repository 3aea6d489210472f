#pragma once

// The steps of a frame both windows share: the hand-over of the pending
// toast and the toasts withdrawn. The main window's frame step is beginFrame (views/frame.h), the
// settings window's beginSettingsFrame (views/settings/settings_screen.h).

#include <cstdint>
#include <optional>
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
// The toast the window has not shown yet, after handing over the pending
// one: the main window's with its kind and action, the settings window's
// message alone; nothing when the window showed the last one.
std::optional<Toast> takeToast(FrameworkPart& fw, ToastWindow window);
// The messages withdrawn since the window's last look.
std::vector<std::string> takeWithdrawnToasts(FrameworkPart& fw, ToastWindow window);
// A window opening now shows toasts from now on, not the last one shown.
void showToastsFromNow(FrameworkPart& fw, ToastWindow window);

}  // namespace larkspire::views
