// The settings window's controls on App, over a real settings file in a
// temporary folder: each writes its one key, the store's rules apply, a
// failed save leaves everything as stored, and the reset.

#include <gtest/gtest.h>

#include <functional>

#include "apperr/error.h"
#include "base/file.h"
#include "config/store.h"
#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/framework/test_fakes.h"

namespace larkspire::views {
namespace {

using config::Settings;

// The settings service over the process's store, as the program has it.
class StoreSettings : public service::SettingsAPI {
 public:
  explicit StoreSettings(std::shared_ptr<config::Store> store) : store_(std::move(store)) {}
  Settings Snapshot() const override { return store_->Snapshot(); }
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

class SettingsFile : public ::testing::Test {
 protected:
  std::string path() const { return dir_.Join("settings.json"); }

  // A window over the settings file as it is now.
  std::unique_ptr<App> open(service::Services services = {}) {
    services.Settings = std::make_shared<StoreSettings>(config::Store::Open(path()).Store);
    return New(&host, "1.0.0", false, true, std::move(services));
  }
  // The settings a fresh start would read from the file.
  Settings onDisk() const { return config::Store::Open(path()).Store->Snapshot(); }

  testing::TempDir dir_;
  FakeHost host;
};

TEST_F(SettingsFile, EveryControlWritesExactlyItsKeyWithinItsRange) {
  struct Row {
    const char* name;
    std::function<void(App&)> act;
    std::function<void(Settings&)> expect;  // applied to the defaults
  };
  const Row rows[] = {
      {"language", [](App& a) { a.setLanguage("zh-Hans"); },
       [](Settings& s) { s.Language = "zh-Hans"; }},
      {"language trimmed", [](App& a) { a.setLanguage(" en\t"); },
       [](Settings& s) { s.Language = "en"; }},
      {"open at login", [](App& a) { a.setOpenAtLogin(true); },
       [](Settings& s) { s.General.OpenAtLogin = true; }},
      {"global shortcut on", [](App& a) { a.setGlobalShortcutEnabled(true); },
       [](Settings& s) { s.General.GlobalShortcutEnabled = true; }},
      {"key combination",
       [](App& a) {
         a.shortcutDraft = "  Ctrl+Alt+L ";
         a.submitShortcut();
       },
       [](Settings& s) {
         s.General.GlobalShortcut = "Ctrl+Alt+L";
         s.General.GlobalShortcutEnabled = true;
       }},
      {"empty key combination",
       [](App& a) {
         a.shortcutDraft.clear();
         a.submitShortcut();
       },
       [](Settings& s) {
         s.General.GlobalShortcut.clear();
         s.General.GlobalShortcutEnabled = false;
       }},
      {"theme", [](App& a) { a.setTheme("dark"); }, [](Settings& s) { s.Theme = "dark"; }},
      {"theme outside its set", [](App& a) { a.setTheme("Dark"); }, [](Settings&) {}},
      {"accent", [](App& a) { a.setAccent("rose"); }, [](Settings& s) { s.Accent = "rose"; }},
      {"accent outside its set", [](App& a) { a.setAccent("teal"); }, [](Settings&) {}},
      {"density", [](App& a) { a.setDensity("compact"); },
       [](Settings& s) { s.Density = "compact"; }},
      {"motion", [](App& a) { a.setMotion("off"); }, [](Settings& s) { s.Motion = "off"; }},
      {"motion outside its set", [](App& a) { a.setMotion("Off"); }, [](Settings&) {}},
      {"automatic checks", [](App& a) { a.setAutoCheckUpdates(false); },
       [](Settings& s) { s.Updates.AutoCheck = false; }},
      {"automatic downloads", [](App& a) { a.setAutoDownloadUpdates(true); },
       [](Settings& s) { s.Updates.AutoDownload = true; }},
      {"log level", [](App& a) { a.setLogLevel("debug"); },
       [](Settings& s) { s.Logging.Level = "debug"; }},
      {"log level outside its set", [](App& a) { a.setLogLevel("verbose"); }, [](Settings&) {}},
      {"log size", [](App& a) { a.setLogMaxSizeMB(25); },
       [](Settings& s) { s.Logging.MaxSizeMB = 25; }},
      {"log size above 100", [](App& a) { a.setLogMaxSizeMB(500); },
       [](Settings& s) { s.Logging.MaxSizeMB = 100; }},
      {"log size below 1", [](App& a) { a.setLogMaxSizeMB(0); },
       [](Settings& s) { s.Logging.MaxSizeMB = 1; }},
      {"log files", [](App& a) { a.setLogMaxFiles(20); },
       [](Settings& s) { s.Logging.MaxFiles = 20; }},
      {"log files above 50", [](App& a) { a.setLogMaxFiles(99); },
       [](Settings& s) { s.Logging.MaxFiles = 50; }},
      {"log files below 1", [](App& a) { a.setLogMaxFiles(-1); },
       [](Settings& s) { s.Logging.MaxFiles = 1; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_FALSE(base::WriteFileAtomic(path(), "{}", 0600));
    auto app = open();
    row.act(*app);
    Settings want = config::Default();
    row.expect(want);
    EXPECT_EQ(onDisk(), want);
    EXPECT_EQ(app->settings, want);  // the window shows what was saved
    EXPECT_EQ(app->errorMsg, "");
  }
}

TEST_F(SettingsFile, SavedValuesReachTheRunningProgram) {
  UpdatesProbe* updates = nullptr;
  service::Services services;
  auto probe = std::make_shared<UpdatesProbe>();
  updates = probe.get();
  services.Updates = probe;
  auto app = open(services);

  app->setTheme("purple");
  EXPECT_EQ(host.themes, std::vector<std::string>{"system"});  // the saved, repaired value
  app->setLogMaxSizeMB(500);
  ASSERT_EQ(host.loggings.size(), 1u);
  EXPECT_EQ(host.loggings[0].MaxSizeMB, 100);
  app->setLanguage("zh-Hans");
  EXPECT_EQ(host.setLocales, std::vector<std::string>{"zh-Hans"});
  app->setAutoCheckUpdates(false);
  EXPECT_EQ(updates->autoCheck, false);

  app->shortcutDraft = " Ctrl+Alt+L ";
  app->submitShortcut();
  EXPECT_EQ(host.shortcuts.back(), (std::pair<std::string, bool>{"Ctrl+Alt+L", true}));
  EXPECT_EQ(app->toastMsg, locales::ToastShortcutOK());
  EXPECT_EQ(app->toastType, "");
  EXPECT_EQ(app->shortcutDraft, "Ctrl+Alt+L");

  // A desktop that cannot grab keys: a failure toast says so, the setting
  // stays.
  host.shortcutErr = apperr::New("shortcut", "shortcuts.register", "no global shortcut facility");
  for (auto apply :
       {+[](App& a) { a.setGlobalShortcutEnabled(true); }, +[](App& a) { a.submitShortcut(); }}) {
    app->toastMsg.clear();
    app->toastType.clear();
    apply(*app);
    EXPECT_EQ(app->toastMsg, locales::ToastShortcutFailed());
    EXPECT_EQ(app->toastType, "error");
    EXPECT_EQ(app->errorMsg, "");
    EXPECT_TRUE(onDisk().General.GlobalShortcutEnabled);
  }
}

TEST_F(SettingsFile, ALoginItemThatCannotBeChangedIsNotStored) {
  auto app = open();
  host.loginErr = base::New("autostart folder is read-only");
  app->setOpenAtLogin(true);
  EXPECT_FALSE(app->launchAtLogin);
  EXPECT_FALSE(onDisk().General.OpenAtLogin);
  EXPECT_NE(app->errorMsg, "");
  EXPECT_FALSE(host.loginItem);

  host.loginErr = nullptr;
  app->setOpenAtLogin(true);
  EXPECT_TRUE(host.loginItem);
  EXPECT_TRUE(app->launchAtLogin);
  EXPECT_TRUE(onDisk().General.OpenAtLogin);
}

TEST_F(SettingsFile, AFailedSaveShowsTheStoredValueAgain) {
  // A folder where the file belongs: every save fails at its rename, even
  // for a user the file modes would not stop.
  ASSERT_FALSE(base::MkdirAll(path(), 0700));
  auto app = open();
  app->shortcutDraft = "Ctrl+Alt+K";  // typed, not submitted
  app->setTheme("dark");
  EXPECT_EQ(app->settings.Theme, "system");
  EXPECT_EQ(app->toastMsg, locales::ToastSettingsFailed());
  EXPECT_NE(app->errorMsg, "");
  EXPECT_TRUE(host.themes.empty());  // nothing applied

  app->toastMsg.clear();
  app->setLogLevel("debug");
  EXPECT_EQ(app->settings.Logging.Level, "info");
  EXPECT_TRUE(host.loggings.empty());
  app->setGlobalShortcutEnabled(true);
  EXPECT_FALSE(app->settings.General.GlobalShortcutEnabled);
  EXPECT_TRUE(host.shortcuts.empty());
  EXPECT_EQ(app->toastMsg, locales::ToastSettingsFailed());
  EXPECT_EQ(app->shortcutDraft, "Ctrl+Alt+K");
}

TEST_F(SettingsFile, HandEditedOrNewerFilesShowWhatIsInForce) {
  struct Case {
    const char* name;
    const char* file;
    std::string theme, level, language;
    int64_t size, files;
  } cases[] = {
      {"hand-edited",
       R"({"version":1,"theme":"Dark","language":"fr",
           "logging":{"level":"DEBUG","maxSizeMB":42,"maxFiles":7}})",
       "system", "info", "fr", 42, 7},
      {"newer version", R"({"version":99,"theme":"dark","logging":{"maxSizeMB":42}})", "system",
       "info", "", 10, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(base::WriteFileAtomic(path(), c.file, 0600));
    auto app = open();
    EXPECT_EQ(app->settings.Theme, c.theme);
    EXPECT_EQ(themeChoices().indexOf(app->settings.Theme), 0);
    EXPECT_EQ(app->settings.Logging.Level, c.level);
    EXPECT_EQ(app->settings.Language, c.language);
    // A language the catalogue does not offer shows "follow the system".
    EXPECT_EQ(app->languageLabel(app->settings.Language), locales::SettingsLanguageSystem());
    // Sizes and counts outside the lists are shown as stored, as extra choices.
    SettingsChoices sizes = logSizeChoices(app->settings.Logging.MaxSizeMB);
    EXPECT_EQ(sizes.values[static_cast<size_t>(sizes.indexOf(std::to_string(c.size)))],
              std::to_string(c.size));
    SettingsChoices files = logFilesChoices(app->settings.Logging.MaxFiles);
    EXPECT_EQ(files.values[static_cast<size_t>(files.indexOf(std::to_string(c.files)))],
              std::to_string(c.files));
  }
}

TEST_F(SettingsFile, ResetPutsTheDefaultsInForceEverywhere) {
  ASSERT_FALSE(
      base::WriteFileAtomic(path(),
                            R"({"version":1,"theme":"dark","language":"zh-Hans","motion":"off",
          "logging":{"level":"debug","maxSizeMB":50},
          "general":{"openAtLogin":true,"globalShortcut":"Ctrl+Alt+L"},
          "updates":{"autoCheck":false},"git":{"queueWidth":500}})",
                            0600));
  service::Services services;
  auto updates = std::make_shared<UpdatesProbe>();
  services.Updates = updates;
  auto app = open(services);
  host.loginItem = true;
  app->shortcutDraft = "typed";
  app->workbenchWidth = 500;
  app->errorMsg = "an earlier failure";
  app->resetSettings();

  EXPECT_EQ(onDisk(), config::Default());
  EXPECT_EQ(app->settings, config::Default());
  EXPECT_FALSE(app->launchAtLogin);
  EXPECT_EQ(app->shortcutDraft, "CmdOrCtrl+Shift+O");
  EXPECT_EQ(app->errorMsg, "");
  EXPECT_EQ(app->workbenchWidth, 300);
  EXPECT_EQ(app->mcpPortDraft, 47123);
  EXPECT_EQ(host.themes.back(), "system");
  EXPECT_EQ(host.setLocales.back(), "");
  EXPECT_EQ(host.loggings.back(), config::Default().Logging);
  EXPECT_EQ(host.shortcuts.back(), (std::pair<std::string, bool>{"CmdOrCtrl+Shift+O", false}));
  // What the switches now show is what the program does.
  EXPECT_FALSE(host.loginItem);
  EXPECT_EQ(updates->autoCheck, true);
  EXPECT_EQ(updates->autoDownload, false);
}

TEST_F(SettingsFile, AFailedResetChangesNothing) {
  ASSERT_FALSE(base::MkdirAll(path(), 0700));
  auto app = open();
  app->settings.Theme = "dark";  // as applied before
  app->resetSettings();
  EXPECT_EQ(app->settings.Theme, "dark");
  EXPECT_NE(app->errorMsg, "");
  EXPECT_TRUE(host.themes.empty());
}

TEST_F(SettingsFile, EscapeLeavesOnlyWithoutAConfirmation) {
  auto app = open();
  app->Preferences();
  app->mcpToken = "secret";
  app->mcpTokenReveal = true;
  app->askResetSettings();
  app->leaveSettings();
  EXPECT_TRUE(app->settingsOpen);
  EXPECT_EQ(host.closeSettings, 0);

  app->confirmCancel();
  app->leaveSettings();
  EXPECT_FALSE(app->settingsOpen);
  EXPECT_EQ(app->mcpToken, "");
  EXPECT_FALSE(app->mcpTokenReveal);
  EXPECT_EQ(host.closeSettings, 1);
}

}  // namespace
}  // namespace larkspire::views
