#pragma once

// Test-only: the settings window's part alone, built and started as the
// window builds its own, a settings service over a real store, and the
// controls' fixture over a real settings file, on the feature alone
// (SettingsAlone) or the whole window alike.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/file.h"
#include "config/store.h"
#include "testing/temp_repo.h"
#include "views/framework/framework_fixture.h"
#include "views/session/part_fixture.h"
#include "views/settings/requests.h"
#include "views/settings/settings_part.h"

namespace larkspire::views {

// The settings part on the session over the services given (a fake settings
// service holding s when they bring none), started as the window's New
// starts the settings window: the automation server's port draft and
// status, and the AI form from the stored settings.
inline std::unique_ptr<OnePart<SettingsPart>> newSettingsPart(
    Host* host, config::Settings s = config::Default(), service::Services services = {}) {
  auto given = services.Settings;
  auto part = newOnePart(host, registerSettings, std::move(s), std::move(services));
  if (given) {
    FrameworkFixture::services(*part).Settings = std::move(given);
    part->keepSettings(part->services().Settings->Snapshot());
  }
  part->mcpPortDraft = static_cast<double>(part->settings().MCP.Port);
  if (part->services().MCP) part->mcpStatus = part->services().MCP->Status();
  part->requests.ask(settings::ApplyAI{});
  return part;
}

// The window a fixture written once for both records builds over the
// services given: the settings part alone.
struct SettingsAlone {
  using Record = OnePart<SettingsPart>;
  using GitTest = GitPartTest<SettingsPart, registerSettings>;
  static std::unique_ptr<Record> make(Host* host, service::Services services) {
    return newSettingsPart(host, config::Default(), std::move(services));
  }
};

// The settings service over the process's store, as the program has it.
class StoreSettings : public service::SettingsAPI {
 public:
  explicit StoreSettings(std::shared_ptr<config::Store> store) : store_(std::move(store)) {}
  config::Settings Snapshot() const override { return store_->Snapshot(); }
  config::Updated Update(const Edit& edit) override { return store_->Update(edit); }
  config::Updated Reset() override { return store_->Reset(); }

 private:
  std::shared_ptr<config::Store> store_;
};

class UpdatesProbe : public service::UpdatesAPI {
 public:
  void Check() override { ++checks; }
  void SetAutomaticChecks(bool on) override { autoCheck = on; }
  void SetAutomaticDownloads(bool on) override { autoDownload = on; }
  base::Time LastCheck() const override { return {}; }
  int checks = 0;
  std::optional<bool> autoCheck, autoDownload;
};

// The settings window's controls over a real settings file in a temporary
// folder.
template <class Window>
class SettingsFileOn : public ::testing::Test {
 protected:
  using Record = typename Window::Record;

  std::string path() const { return dir_.Join("settings.json"); }

  // A window over the settings file as it is now.
  std::unique_ptr<Record> open(service::Services services = {}) {
    services.Settings = std::make_shared<StoreSettings>(config::Store::Open(path()).Store);
    return Window::make(&host, std::move(services));
  }
  // The settings a fresh start would read from the file.
  config::Settings onDisk() const { return config::Store::Open(path()).Store->Snapshot(); }

  // A control, and what it stores, applied to the defaults.
  struct Row {
    const char* name;
    std::function<void(Record&)> act;
    std::function<void(config::Settings&)> expect;
  };
  // Each row, over an empty settings file, writes exactly its key, and the
  // window shows what was saved.
  void expectEachWritesOnlyItsKey(std::span<const Row> rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      ASSERT_FALSE(base::WriteFileAtomic(path(), "{}", 0600));
      auto app = open();
      row.act(*app);
      config::Settings want = config::Default();
      row.expect(want);
      EXPECT_EQ(onDisk(), want);
      EXPECT_EQ(app->settings(), want);  // the window shows what was saved
      EXPECT_EQ(app->errorMsg(), "");
    }
  }

  testing::TempDir dir_;
  FakeHost host;
};

}  // namespace larkspire::views
