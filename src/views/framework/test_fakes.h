#pragma once

// Small stand-ins for the shared services in the view state's tests: only
// what the framework itself reads of them.

#include <memory>

#include "base/error.h"
#include "service/api/services.h"
#include "views/app.h"
#include "views/framework/fake_host.h"

namespace larkspire::views {

class FakeSettings : public service::SettingsAPI {
 public:
  explicit FakeSettings(config::Settings s = config::Default()) : s_(std::move(s)) {}
  config::Settings Snapshot() const override { return s_; }
  config::Updated Update(const Edit& edit) override {
    config::Settings next = s_;
    base::Err err = edit(next);
    if (!err) s_ = next;
    return {s_, err};
  }
  config::Updated Reset() override {
    s_ = config::Default();
    return {s_, nullptr};
  }

 private:
  config::Settings s_;
};

class FakeProjects : public service::ProjectsAPI {
 public:
  void AddRepo(std::string_view) override {}
  void AddRoot(std::string_view) override {}
  void Close() override {}
  std::string FirstRepo(std::string_view) override { return {}; }
  void Hide(std::string_view) override {}
  model::ProjectSnapshot Restore() override { return {}; }
  void Scan() override {}
  void ScanIfStale(std::chrono::nanoseconds) override {}
  model::ProjectSnapshot Snapshot() override { return {}; }
  void Unhide(std::string_view) override {}
};

// A window's view state over a fake host and the given settings.
inline std::unique_ptr<App> newTestApp(Host* host, config::Settings s = config::Default(),
                                       service::Services services = {}) {
  services.Settings = std::make_shared<FakeSettings>(std::move(s));
  return New(host, "1.0.0", false, false, std::move(services));
}

}  // namespace larkspire::views
