#pragma once

// The services that need the desktop toolkit: notifications, the clipboard
// image and the light or dark appearance. They need the application's
// QGuiApplication; without one they do nothing (Notify reports that
// notifications are not available). Every function may be called from any
// thread: what touches the toolkit runs on the application's main thread.

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace larkspire::platform {

inline const base::Err NotificationsUnavailable =
    base::New("desktop notifications are not available");

// Shows a desktop notification (freedesktop notifications over the session
// bus). When onClick is given, a click on the notification runs it on the
// main thread and then closes the notification.
base::Err Notify(std::string_view title, std::string_view body, std::function<void()> onClick = {});

// Puts the image on the clipboard as PNG. Bytes that convert to no PNG put
// nothing there; nothing is reported.
void CopyImage(std::string_view bytes);

// The image as PNG: PNG input as it is (by its header), PNG, GIF, JPEG, BMP
// or WebP decoded and encoded as PNG. Empty input, other formats and bytes
// that do not decode fail.
base::Result<std::string> toPNG(std::string_view bytes);

// "dark" and "light" set the application's appearance; any other name, the
// empty one and other spellings included, follows the system's: the colour
// scheme of the freedesktop settings portal, read at once (waiting a moment
// at most) and followed as it changes; light while no portal answers.
void ApplyTheme(std::string_view name);

}  // namespace larkspire::platform
