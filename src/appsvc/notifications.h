#pragma once

// The notification service: shows a desktop notification through the
// platform's notify operation. The operation is handed in by whoever builds
// the services (the desktop library's platform::Notify in the application),
// so that this library stays free of the desktop toolkit. It holds no state.

#include <functional>
#include <string_view>

#include "base/error.h"

namespace larkspire::appsvc {

// Shows title and body; runs onClick (when given) when the user clicks the
// notification. Fails where the system offers no desktop notifications.
using NotifyFunc = std::function<base::Err(std::string_view title, std::string_view body,
                                           std::function<void()> onClick)>;

class Notifications {
 public:
  // Without a notify function every Show fails with
  // platform::NotificationsUnavailable.
  explicit Notifications(NotifyFunc notify = {}) : notify_(std::move(notify)) {}

  // The platform's failure comes back unchanged.
  base::Err Show(std::string_view title, std::string_view body,
                 std::function<void()> onClick = {}) const;

 private:
  NotifyFunc notify_;
};

}  // namespace larkspire::appsvc
