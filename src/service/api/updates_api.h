#pragma once

// The update preferences the settings window shows and changes.

#include "base/time.h"

namespace larkspire::service {

class UpdatesAPI {
 public:
  virtual ~UpdatesAPI() = default;

  // Starts a check for updates; returns at once and reports nothing.
  virtual void Check() = 0;
  virtual void SetAutomaticChecks(bool enabled) = 0;
  virtual void SetAutomaticDownloads(bool enabled) = 0;
  // The time of the last check; zero when there was none.
  virtual base::Time LastCheck() const = 0;
};

}  // namespace larkspire::service
