/*
 * Passes a notification on to the function given at construction; without one it fails and onClick
 * is never run.
 */
#include "appsvc/notifications.h"

#include "platform/desktop/desktop.h"

namespace larkspire::appsvc {

base::Err Notifications::Show(std::string_view title, std::string_view body,
                              std::function<void()> onClick) const {
  if (!notify_) return platform::NotificationsUnavailable;
  return notify_(title, body, std::move(onClick));
}

}  // namespace larkspire::appsvc
