/*
 * Passes the update preferences and the request for a check on to a platform::Updater and logs
 * what was asked. An error the updater returns ends as a warning in the log and does not reach the
 * caller.
 */
#include "appsvc/updates.h"

namespace larkspire::appsvc {

// A null updater is replaced by a default-built one, so the methods use updater_ without a null
// check.
Updates::Updates(logging::SLogger logger, std::shared_ptr<platform::Updater> updater)
    : logger_(std::move(logger)),
      updater_(updater ? std::move(updater) : std::make_shared<platform::Updater>()) {}

void Updates::warnUnsaved(const base::Err& err) const {
  if (err) logger_.Warn("update preferences could not be saved", "err", err);
}

void Updates::Check() {
  logger_.Info("checking for updates");
  warnUnsaved(updater_->CheckNow());
}

bool Updates::AutomaticChecks() const {
  return updater_->AutomaticChecks();
}

void Updates::SetAutomaticChecks(bool enabled) {
  warnUnsaved(updater_->SetAutomaticChecks(enabled));
  logger_.Info("automatic update checks changed", "enabled", enabled);
}

bool Updates::AutomaticDownloads() const {
  return updater_->AutomaticDownloads();
}

void Updates::SetAutomaticDownloads(bool enabled) {
  warnUnsaved(updater_->SetAutomaticDownloads(enabled));
  logger_.Info("automatic update downloads changed", "enabled", enabled);
}

base::Time Updates::LastCheck() const {
  return updater_->LastCheck();
}

}  // namespace larkspire::appsvc
