#pragma once

// The update preferences the settings window shows: whether to check for
// updates automatically, whether to download them automatically, and when
// the last check was asked for, kept by the updater. It never contacts a
// server, downloads or runs anything.

#include <memory>

#include "base/time.h"
#include "logging/slog.h"
#include "platform/updater.h"
#include "service/api/updates_api.h"

namespace larkspire::appsvc {

class Updates : public service::UpdatesAPI {
 public:
  // updater may be null: the preferences then last for the run only.
  explicit Updates(logging::SLogger logger = {},
                   std::shared_ptr<platform::Updater> updater = nullptr);

  // Records now as the time of the last check; returns at once and reports
  // nothing.
  void Check() override;
  // On by default.
  bool AutomaticChecks() const;
  void SetAutomaticChecks(bool enabled) override;
  // Off by default.
  bool AutomaticDownloads() const;
  void SetAutomaticDownloads(bool enabled) override;
  // Zero until the first Check.
  base::Time LastCheck() const override;

 private:
  // A preference that cannot be written stays in force for the run.
  void warnUnsaved(const base::Err& err) const;

  logging::SLogger logger_;
  std::shared_ptr<platform::Updater> updater_;
};

}  // namespace larkspire::appsvc
