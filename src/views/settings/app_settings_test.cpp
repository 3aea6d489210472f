// The settings window's controls on its part alone, over a real settings
// file in a temporary folder: each writes its one key, the store's rules
// apply, a failed reset changes nothing, and Escape. What goes through the
// window's working copies or another feature is tested with the whole window
// (views/settings_app_test.cpp).

#include <gtest/gtest.h>

#include "base/file.h"
#include "locales/catalog_gen.h"
#include "views/framework/framework_fixture.h"
#include "views/settings/settings_fixture.h"

namespace larkspire::views {
namespace {

using config::Settings;

using SettingsFile = SettingsFileOn<SettingsAlone>;

// Each row pairs a control with the edit it should make to the stored settings, and an empty edit
// means that nothing may change. Choices are matched exactly, so "Dark" is not taken for "dark".
// Numbers are pulled to the nearest bound instead: a log size of 500 becomes 100 and 0 becomes 1,
// a file count of 99 becomes 50 and -1 becomes 1.
TEST_F(SettingsFile, EveryControlWritesExactlyItsKeyWithinItsRange) {
  const Row rows[] = {
      {"open at login", [](auto& a) { a.setOpenAtLogin(true); },
       [](Settings& s) { s.General.OpenAtLogin = true; }},
      {"global shortcut on", [](auto& a) { a.setGlobalShortcutEnabled(true); },
       [](Settings& s) { s.General.GlobalShortcutEnabled = true; }},
      {"key combination",
       [](auto& a) {
         // The surrounding spaces are dropped before the combination is stored.
         a.shortcutDraft = "  Ctrl+Alt+L ";
         a.submitShortcut();
       },
       [](Settings& s) {
         s.General.GlobalShortcut = "Ctrl+Alt+L";
         s.General.GlobalShortcutEnabled = true;
       }},
      {"empty key combination",
       [](auto& a) {
         a.shortcutDraft.clear();
         a.submitShortcut();
       },
       [](Settings& s) {
         s.General.GlobalShortcut.clear();
         // submitShortcut() asks for the shortcut to be on in every case. With an empty
         // combination the store turns it off again, so no enabled shortcut is left without keys.
         s.General.GlobalShortcutEnabled = false;
       }},
      {"theme", [](auto& a) { a.setTheme("dark"); }, [](Settings& s) { s.Theme = "dark"; }},
      {"theme outside its set", [](auto& a) { a.setTheme("Dark"); }, [](Settings&) {}},
      {"accent", [](auto& a) { a.setAccent("rose"); }, [](Settings& s) { s.Accent = "rose"; }},
      {"accent outside its set", [](auto& a) { a.setAccent("teal"); }, [](Settings&) {}},
      {"density", [](auto& a) { a.setDensity("compact"); },
       [](Settings& s) { s.Density = "compact"; }},
      {"motion", [](auto& a) { a.setMotion("off"); }, [](Settings& s) { s.Motion = "off"; }},
      {"motion outside its set", [](auto& a) { a.setMotion("Off"); }, [](Settings&) {}},
      {"automatic checks", [](auto& a) { a.setAutoCheckUpdates(false); },
       [](Settings& s) { s.Updates.AutoCheck = false; }},
      {"automatic downloads", [](auto& a) { a.setAutoDownloadUpdates(true); },
       [](Settings& s) { s.Updates.AutoDownload = true; }},
      {"log level", [](auto& a) { a.setLogLevel("debug"); },
       [](Settings& s) { s.Logging.Level = "debug"; }},
      {"log level outside its set", [](auto& a) { a.setLogLevel("verbose"); }, [](Settings&) {}},
      {"log size", [](auto& a) { a.setLogMaxSizeMB(25); },
       [](Settings& s) { s.Logging.MaxSizeMB = 25; }},
      {"log size above 100", [](auto& a) { a.setLogMaxSizeMB(500); },
       [](Settings& s) { s.Logging.MaxSizeMB = 100; }},
      {"log size below 1", [](auto& a) { a.setLogMaxSizeMB(0); },
       [](Settings& s) { s.Logging.MaxSizeMB = 1; }},
      {"log files", [](auto& a) { a.setLogMaxFiles(20); },
       [](Settings& s) { s.Logging.MaxFiles = 20; }},
      {"log files above 50", [](auto& a) { a.setLogMaxFiles(99); },
       [](Settings& s) { s.Logging.MaxFiles = 50; }},
      {"log files below 1", [](auto& a) { a.setLogMaxFiles(-1); },
       [](Settings& s) { s.Logging.MaxFiles = 1; }},
  };
  expectEachWritesOnlyItsKey(rows);
}

// In the hand-edited file each value is judged by itself: "Dark" and "DEBUG" fall back to "system"
// and "info", while 42 and 7 are within range and stay. The file with version 99 is not used at
// all, so even its valid "dark" and 42 give way to the defaults.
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
    // Written before open(), because the part reads the file when it is built. The call returns an
    // error that is empty on success, hence ASSERT_FALSE.
    ASSERT_FALSE(base::WriteFileAtomic(path(), c.file, 0600));
    auto app = open();
    EXPECT_EQ(app->settings().Theme, c.theme);
    // The fallback theme is the first choice in the list.
    EXPECT_EQ(themeChoices().indexOf(app->settings().Theme), 0);
    EXPECT_EQ(app->settings().Logging.Level, c.level);
    EXPECT_EQ(app->settings().Language, c.language);
    // A language the catalogue does not offer shows "follow the system".
    EXPECT_EQ(app->languageLabel(app->settings().Language), locales::SettingsLanguageSystem());
    // Sizes and counts outside the lists are shown as stored, as extra choices.
    SettingsChoices sizes = logSizeChoices(app->settings().Logging.MaxSizeMB);
    // indexOf() gives a usable index even for a value that is not in the list, as the language
    // label above shows. Comparing the value found at that index is what proves that 42 is really
    // offered.
    EXPECT_EQ(sizes.values[static_cast<size_t>(sizes.indexOf(std::to_string(c.size)))],
              std::to_string(c.size));
    SettingsChoices files = logFilesChoices(app->settings().Logging.MaxFiles);
    EXPECT_EQ(files.values[static_cast<size_t>(files.indexOf(std::to_string(c.files)))],
              std::to_string(c.files));
  }
}

TEST_F(SettingsFile, AFailedResetChangesNothing) {
  // A folder now stands where the settings file should be, so the store cannot write and Reset()
  // fails.
  ASSERT_FALSE(base::MkdirAll(path(), 0700));
  auto app = open();
  // Set directly in the window's copy, since setTheme() would go through the store that cannot
  // save here.
  FrameworkFixture::settings(*app).Theme = "dark";  // as applied before
  app->resetSettings();
  EXPECT_EQ(app->settings().Theme, "dark");
  EXPECT_NE(app->errorMsg(), "");
  // resetSettings() returns on the error before it reaches the host, so the running program keeps
  // its theme as well.
  EXPECT_TRUE(host.themes.empty());
}

TEST_F(SettingsFile, EscapeLeavesOnlyWithoutAConfirmation) {
  auto app = open();
  app->Preferences();
  // Any non-empty value will do. It shows below whether leaving has cleared the token.
  app->mcpToken = "secret";
  app->mcpTokenReveal = true;
  app->askResetSettings();
  // While the reset question is open, leaveSettings() returns at its first line, so the window
  // stays open and the host is not told to close it.
  app->leaveSettings();
  EXPECT_TRUE(app->settingsOpen);
  EXPECT_EQ(host.closeSettings, 0);

  // Answers the question without resetting, after which the same call goes through.
  app->confirmCancel();
  app->leaveSettings();
  EXPECT_FALSE(app->settingsOpen);
  // Leaving drops the token and its reveal, so a reopened window starts with the token hidden.
  EXPECT_EQ(app->mcpToken, "");
  EXPECT_FALSE(app->mcpTokenReveal);
  EXPECT_EQ(host.closeSettings, 1);
}

}  // namespace
}  // namespace larkspire::views
