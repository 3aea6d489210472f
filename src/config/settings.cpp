/*
 * Builds the default settings, picks the active agent profile and handles the document's version:
 * ValidateReadable refuses one above CurrentVersion, while Migrate raises one of 0 or below.
 */
#include "config/settings.h"

namespace larkspire::config {

Settings Default() {
  return Settings{};
}

std::optional<AgentProfile> AISettings::ActiveAgent() const {
  if (Profiles.empty()) return std::nullopt;
  for (const AgentProfile& p : Profiles) {
    if (p.ID == ActiveProfile) return p;
  }
  return Profiles.front();
}

base::Err Settings::ValidateReadable() const {
  if (Version > CurrentVersion) {
    return base::Errorf("settings version {} is newer than {}", Version, CurrentVersion);
  }
  return nullptr;
}

bool Migrate(Settings& settings, const logging::SLogger& logger) {
  // A newer version, such as 2, also returns here unchanged; refusing it is left to
  // ValidateReadable.
  if (settings.Version > 0) return false;
  const int64_t from = settings.Version;
  settings.Version = CurrentVersion;
  logger.Info("settings migrated", "from", from, "to", CurrentVersion);
  return true;
}

}  // namespace larkspire::config
