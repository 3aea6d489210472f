#pragma once

// The settings service: the screens' way to the process's settings store. It
// forwards every call to the store and adds nothing; the store's own lock
// makes it safe to share between windows and background tasks.

#include <memory>
#include <string>

#include "config/store.h"
#include "service/api/settings_api.h"

namespace larkspire::appsvc {

class Settings : public service::SettingsAPI {
 public:
  explicit Settings(std::shared_ptr<config::Store> store) : store_(std::move(store)) {}

  // A copy of the settings in force.
  config::Settings Snapshot() const override { return store_->Snapshot(); }
  // The store's Update: the settings in force afterwards and the failure (a
  // failed edit or write leaves the stored settings as they were).
  config::Updated Update(const config::Store::Edit& edit) override { return store_->Update(edit); }
  // The built-in defaults, through the store.
  config::Updated Reset() override { return store_->Reset(); }
  // The settings file the store writes.
  const std::string& Path() const { return store_->Path(); }

 private:
  std::shared_ptr<config::Store> store_;
};

}  // namespace larkspire::appsvc
