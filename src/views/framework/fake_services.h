#pragma once

// Small stand-ins for the shared services in the view state's tests: only
// what the framework itself reads of them. Test-only.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "service/api/services.h"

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

// Records what the screens ask of the catalogue, in order ("scan",
// "stale 300", "root /p", "repo /p", "hide /p", "unhide /p", "first /p").
class FakeProjects : public service::ProjectsAPI {
 public:
  std::vector<std::string> calls;
  // What FirstRepo answers; the folder itself when unset.
  std::function<std::string(std::string_view)> firstRepo;

  void AddRepo(std::string_view p) override { record("repo ", p); }
  void AddRoot(std::string_view p) override { record("root ", p); }
  void Close() override {}
  std::string FirstRepo(std::string_view p) override {
    record("first ", p);
    return firstRepo ? firstRepo(p) : std::string(p);
  }
  void Hide(std::string_view p) override { record("hide ", p); }
  model::ProjectSnapshot Restore() override { return {}; }
  void Scan() override { record("scan", ""); }
  void ScanIfStale(std::chrono::nanoseconds age) override {
    record("stale ", std::to_string(std::chrono::duration_cast<std::chrono::seconds>(age).count()));
  }
  model::ProjectSnapshot Snapshot() override { return {}; }
  void Unhide(std::string_view p) override { record("unhide ", p); }

 private:
  void record(std::string_view what, std::string_view p) {
    std::lock_guard lock(mu_);
    calls.push_back(std::string(what) + std::string(p));
  }
  std::mutex mu_;
};

// The editors service without a desktop: Detect answers editors; each Open
// is recorded as "id path:line" and succeeds.
class FakeEditors : public service::EditorsAPI {
 public:
  explicit FakeEditors(std::vector<model::Editor> found = {}) : editors(std::move(found)) {}

  std::vector<model::Editor> editors;

  std::vector<model::Editor> Detect() const override { return editors; }
  base::Err Open(const base::Context*, std::string_view id, const std::string& path,
                 int line) const override {
    std::lock_guard lock(mu_);
    opened_.push_back(std::string(id) + " " + path + ":" + std::to_string(line));
    return nullptr;
  }
  std::vector<std::string> opened() const {
    std::lock_guard lock(mu_);
    return opened_;
  }

 private:
  mutable std::mutex mu_;
  mutable std::vector<std::string> opened_;
};

}  // namespace larkspire::views
