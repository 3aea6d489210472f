/*
 * Keeps two switches and the time of the last check behind one mutex, so threads may read and set
 * them at once. Nothing is stored, so a new object starts from its defaults.
 */
#include "service/updates.h"

namespace larkspire::service {

void Updates::Check() {
  logger_.Info("checking for updates");
  std::lock_guard lock(mu_);
  lastCheck_ = base::Time::Now();
}

bool Updates::AutomaticChecks() const {
  std::lock_guard lock(mu_);
  return automaticChecks_;
}

void Updates::SetAutomaticChecks(bool enabled) {
  {
    // The lock ends with this block, before the log line is written.
    std::lock_guard lock(mu_);
    automaticChecks_ = enabled;
  }
  logger_.Info("automatic update checks changed", "enabled", enabled);
}

bool Updates::AutomaticDownloads() const {
  std::lock_guard lock(mu_);
  return automaticDownloads_;
}

void Updates::SetAutomaticDownloads(bool enabled) {
  {
    std::lock_guard lock(mu_);
    automaticDownloads_ = enabled;
  }
  logger_.Info("automatic update downloads changed", "enabled", enabled);
}

base::Time Updates::LastCheck() const {
  std::lock_guard lock(mu_);
  return lastCheck_;
}

}  // namespace larkspire::service
