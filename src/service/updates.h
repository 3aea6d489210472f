#pragma once

// The update preferences the settings window shows: whether to check for
// updates automatically, whether to download them automatically, and when
// the last check was asked for. This layer only keeps these values for the
// running process; it never contacts a server, downloads or runs anything.

#include <mutex>

#include "base/time.h"
#include "logging/slog.h"

namespace larkspire::service {

class Updates {
 public:
  explicit Updates(logging::SLogger logger = {}) : logger_(std::move(logger)) {}

  // Records now as the time of the last check; returns at once and reports
  // nothing.
  void Check();

  // On by default.
  bool AutomaticChecks() const;
  void SetAutomaticChecks(bool enabled);

  // Off by default.
  bool AutomaticDownloads() const;
  void SetAutomaticDownloads(bool enabled);

  // Zero until the first Check.
  base::Time LastCheck() const;

 private:
  logging::SLogger logger_;
  mutable std::mutex mu_;
  bool automaticChecks_ = true;
  bool automaticDownloads_ = false;
  base::Time lastCheck_;
};

}  // namespace larkspire::service
