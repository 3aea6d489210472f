#pragma once

// The settings of the process as screens see and change them. Screens hold
// copies of the settings record; every change goes through Update, which
// validates and saves it.

#include <functional>

#include "base/error.h"
#include "config/settings.h"
#include "config/store.h"

namespace larkspire::service {

class SettingsAPI {
 public:
  // Changes the copy it is given; an error leaves the settings as they were.
  using Edit = std::function<base::Err(config::Settings&)>;

  virtual ~SettingsAPI() = default;

  // A copy of the settings in force.
  virtual config::Settings Snapshot() const = 0;
  // The settings in force afterwards and the failure (after a failure, the
  // unchanged ones).
  virtual config::Updated Update(const Edit& edit) = 0;
  // Puts the built-in defaults in force, as Update does.
  virtual config::Updated Reset() = 0;
};

}  // namespace larkspire::service
