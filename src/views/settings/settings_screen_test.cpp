// What the settings window shows, decided without Qt on its part alone.

#include "views/settings/settings_screen.h"

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/framework/about.h"
#include "views/framework/extra_texts.h"
#include "views/framework/framework_fixture.h"
#include "views/settings/settings_fixture.h"

namespace larkspire::views {
namespace {

// Passed as the zone in place of the local one, so the expected backup times hold on any machine.
int32_t utc(const base::Time&) {
  return 0;
}

TEST(SettingsScreen, TabWidthFollowsTheWindowWithAFloor) {
  // 300 would give 48 and is raised to the floor; 340 gives exactly 56, where the formula takes
  // over. The widths divide to whole numbers, so comparing floats for equality is sound here.
  const std::pair<float, float> cases[] = {
      {300, 56}, {340, 56}, {640, 116}, {860, 160}, {1000, 188}};
  for (auto [window, tab] : cases) EXPECT_EQ(settingsTabWidth(window), tab) << window;
  EXPECT_EQ(settingsHeaderStart(0), 16);
  EXPECT_EQ(settingsHeaderStart(70), 86);
}

TEST(SettingsScreen, AFrameKeepsTheTabInRange) {
  // -1 and 5 are the first indexes outside the range on either side. Both the frame and the part
  // are checked, because the frame must also correct the stored tab.
  for (int tab : {7, -1, 5}) {
    FakeHost host;
    auto app = newSettingsPart(&host);
    app->settingsTab = tab;
    EXPECT_EQ(beginSettingsFrame(*app).tab, 0) << tab;
    EXPECT_EQ(app->settingsTab, 0) << tab;
  }
}

TEST(SettingsScreen, IntOptionsAppendTheStoredValueOnlyWhenNewAndPositive) {
  // 7 is new and lands after 10, unsorted; 5 is already listed; 0 and -3 are not positive, so the
  // list stays as it was.
  struct Case {
    int64_t current;
    std::vector<std::string> labels;
  } cases[] = {
      {7, {"1 MB", "5 MB", "10 MB", "7 MB"}},
      {5, {"1 MB", "5 MB", "10 MB"}},
      {0, {"1 MB", "5 MB", "10 MB"}},
      {-3, {"1 MB", "5 MB", "10 MB"}},
  };
  for (const auto& c : cases) {
    SettingsChoices got = intOptions({1, 5, 10}, c.current, "%d MB");
    EXPECT_EQ(got.labels, c.labels) << c.current;
    EXPECT_EQ(got.values.size(), got.labels.size());
  }
  // A stored 42 MB is the sixth choice and the one shown; 100 is the fifth.
  SettingsChoices sizes = logSizeChoices(42);
  EXPECT_EQ(sizes.labels.size(), 6u);
  EXPECT_EQ(sizes.labels[static_cast<size_t>(sizes.indexOf("42"))], "42 MB");
  EXPECT_EQ(logSizeChoices(100).labels.size(), 5u);
  EXPECT_EQ(logSizeChoices(100).indexOf("100"), 4);
  // The file count has no unit, so the label is the bare number, and the new 7 comes last after 3,
  // 5, 10 and 20.
  EXPECT_EQ(logFilesChoices(7).labels.back(), "7");
}

TEST(SettingsScreen, AValueNotListedShowsTheFirstChoice) {
  SettingsChoices themes = themeChoices();
  // "purple" and "system" share position 0, so the lookup of "dark" at 2 is what shows that listed
  // values are really found.
  EXPECT_EQ(themes.indexOf("purple"), 0);
  EXPECT_EQ(themes.labels[0], locales::SettingsThemeSystem());
  EXPECT_EQ(themes.indexOf("dark"), 2);
  EXPECT_EQ(themes.valueOfLabel(locales::SettingsThemeDark()), "dark");
  EXPECT_EQ(themes.valueOfLabel("Nope"), "system");
  EXPECT_EQ(themes.valueAt(9), "system");

  FakeHost host;
  auto app = newSettingsPart(&host);
  SettingsChoices languages = app->languageOptions();
  EXPECT_EQ(languages.values, (std::vector<std::string>{"", "en", "zh-Hans"}));
  // "fr" is not among the values above and gets the system label.
  EXPECT_EQ(app->languageLabel("fr"), locales::SettingsLanguageSystem());
  EXPECT_EQ(app->languageLabel("zh-Hans"), "zh-Hans");  // the fake host's autonym
}

TEST(SettingsScreen, ShortcutListWritesKeysAsTheSystemDoes) {
  auto onLinux = shortcutGrid("linux");
  ASSERT_EQ(onLinux.size(), 10u);
  EXPECT_EQ(onLinux[0], (ShortcutEntry{locales::WorkbenchCommandPalette(), "Ctrl+K"}));
  // The return symbol turns into the word "Enter" here. Entries 2 and 9 below hold a single text
  // each and skip that conversion.
  EXPECT_EQ(onLinux[4].keys, "Ctrl+Enter");
  EXPECT_EQ(onLinux[5].keys, "Ctrl+Shift+P");
  EXPECT_EQ(onLinux[2].keys, "\u2191 \u2193");
  EXPECT_EQ(onLinux[9].keys, "Esc");
  // On "darwin" the symbols stay, but the keys are still joined by "+".
  EXPECT_EQ(shortcutGrid("darwin")[0].keys, "\u2318+K");
}

TEST(SettingsScreen, PathCheckShowsTheFirstCaseThatApplies) {
  FakeHost host;
  auto app = newSettingsPart(&host);
  EXPECT_EQ(pathCheckResult(*app).kind, PathCheckCase::None);

  // From here on each step adds to the state without clearing what came before, so every new
  // result also proves that its case outranks the earlier ones.
  app->pathCheck = {true, "/usr/bin", "/usr/bin", {}};
  EXPECT_EQ(pathCheckResult(*app).kind, PathCheckCase::Matches);
  app->pathCheck.Missing = {"/a", "/b", "/c", "/d", "/e", "/f", "/g"};
  PathCheckView missing = pathCheckResult(*app);
  EXPECT_EQ(missing.kind, PathCheckCase::Missing);
  EXPECT_EQ(missing.text, locales::SettingsPathMissing("7"));
  EXPECT_EQ(missing.entries, (std::vector<std::string>{"/a", "/b", "/c", "/d", "/e"}));
  // The seven missing entries are still there; being unsupported wins because the app path is set.
  app->pathCheck.Supported = false;
  EXPECT_EQ(pathCheckResult(*app).kind, PathCheckCase::Unsupported);
  app->pathErr = "The login shell could not be read.";
  EXPECT_EQ(pathCheckResult(*app).text, app->pathErr);
  app->pathBusy = true;
  EXPECT_EQ(pathCheckResult(*app).kind, PathCheckCase::Checking);
}

TEST(SettingsScreen, DataAndAboutRows) {
  FakeHost host;
  auto app = newSettingsPart(&host);
  // Before the diagnostics loaded: the version and the runtime row alone.
  std::vector<SettingsValue> about = aboutRows(*app);
  ASSERT_EQ(about.size(), 2u);
  EXPECT_EQ(about[0].value, "1.0.0");
  // The system and architecture are both still empty, which leaves the "/" that joins them.
  EXPECT_EQ(about[1], (SettingsValue{aboutRuntimeLabel(), "/"}));
  model::SystemInfo info;
  info.Commit = "abc123";
  info.OS = "linux";
  info.Arch = "amd64";
  app->keepSystemInfo(info);
  about = aboutRows(*app);
  ASSERT_EQ(about.size(), 3u);
  // The commit row has slipped in between the version and the runtime row, moving the latter to
  // index 2.
  EXPECT_EQ(about[2].value, "linux/amd64");

  info.Paths["userData"] = "/home/ada/.local/share/Larkspire";
  info.DatabaseSize = 2048;
  info.SchemaVersion = 4;
  app->keepSystemInfo(info);
  std::vector<SettingsValue> facts = dataFacts(*app);
  ASSERT_EQ(facts.size(), 4u);
  EXPECT_EQ(facts[0].value, "/home/ada/.local/share/Larkspire");
  // 2048 / 1024 = 2, written with one decimal.
  EXPECT_EQ(facts[1].value, "2.0 KB");
  EXPECT_EQ(facts[2].value, "4");
  EXPECT_EQ(facts[3], (SettingsValue{"settings.json", "v1"}));
  // Version 0 drops the settings.json row and leaves the three fixed facts.
  FrameworkFixture::settings(*app).Version = 0;
  EXPECT_EQ(dataFacts(*app).size(), 3u);

  EXPECT_TRUE(latestBackups(*app, utc).empty());
  // Backup i has a size of i + 1 KB and a time 5 - i days after the epoch, so the list runs from
  // newest to oldest. The first is 1970-01-06 with 1.0 KB and the third has 3.0 KB.
  for (int i = 0; i < 5; ++i) {
    app->backups.push_back({std::string("/b").append(std::to_string(i)), 1024 * (i + 1),
                            base::Time::FromUnixMilli(86'400'000LL * (5 - i))});
  }
  std::vector<SettingsValue> latest = latestBackups(*app, utc);
  ASSERT_EQ(latest.size(), 3u);
  EXPECT_EQ(latest[0], (SettingsValue{"1970-01-06 00:00", "1.0 KB"}));
  EXPECT_EQ(latest[2].value, "3.0 KB");
}

}  // namespace
}  // namespace larkspire::views
