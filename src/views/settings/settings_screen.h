#pragma once

// What the settings window shows, decided on its part without Qt: its tabs and
// their width, the choices of its selects, the fixed shortcut list, the
// search-path result and the read-only rows of the Data and About sections.
// The widgets (views/settings/widgets/) only draw these.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/mcp.h"
#include "views/framework/format.h"

namespace larkspire::views {

struct FrameworkPart;
struct SettingsPart;

// What the settings window draws in one frame.
struct SettingsFrameOut {
  std::string theme;                         // as FrameOut
  bool finishAnimations = false;             // as FrameOut
  int tab = 0;                               // the shown tab; settingsTab is kept within 0..4
  std::optional<std::string> toast;          // a plain toast, handed over once
  std::vector<std::string> withdrawnToasts;  // as FrameOut
  bool confirm = false;                      // the settings window draws the pending confirmation
};

// The per-frame steps of the settings window, on its owner's view state.
SettingsFrameOut beginSettingsFrame(SettingsPart& part);

// The tabs, in order: 0 General, 1 Git, 2 AI, 3 Advanced, 4 About.
inline constexpr int kSettingsTabCount = 5;
// A tab index outside 0..4 is the General tab.
int clampSettingsTab(int tab);
// The label of a tab (after clampSettingsTab).
std::string settingsTabLabel(int tab);
// One tab's width in a window that wide: (width - 60) / 5, at least 56.
float settingsTabWidth(float windowWidth);
// The header's leading padding: 16 past the title-bar controls that share
// its row (none with native decorations), never below 16.
float settingsHeaderStart(float titleBarInset);

// A select's choices: the labels shown and, at the same positions, the
// values stored.
struct SettingsChoices {
  std::vector<std::string> labels;
  std::vector<std::string> values;

  // The position of the stored value; the first when it is not listed.
  int indexOf(std::string_view value) const;
  // The value at a position; the first value for a position not listed (an
  // empty text when there are none).
  std::string valueAt(int index) const;
  // The value of the first label equal to label; the first value when none is.
  std::string valueOfLabel(std::string_view label) const;

  friend bool operator==(const SettingsChoices&, const SettingsChoices&) = default;
};

// The fixed choices of the Appearance and Logging selects, in the shown
// language.
SettingsChoices themeChoices();
SettingsChoices accentChoices();
SettingsChoices densityChoices();
SettingsChoices motionChoices();
SettingsChoices logLevelChoices();

// The numbers of values as choices: current appended at the end when it is
// above 0 and not among them; each label is format with its one "%d"
// replaced by the number.
SettingsChoices intOptions(const std::vector<int64_t>& values, int64_t current,
                           std::string_view format);
// The log file size (5, 10, 25, 50, 100 MB) and count (3, 5, 10, 20) choices
// around the stored value.
SettingsChoices logSizeChoices(int64_t current);
SettingsChoices logFilesChoices(int64_t current);

// One entry of the read-only shortcut list: what it does and its keys as the
// running system writes them.
struct ShortcutEntry {
  std::string label;
  std::string keys;

  friend bool operator==(const ShortcutEntry&, const ShortcutEntry&) = default;
};
// The ten entries, in order; key symbols become words except on "darwin".
std::vector<ShortcutEntry> shortcutGrid(std::string_view system);

// What the search-path check shows under the Logging buttons: the first case
// that applies.
enum class PathCheckCase { None, Checking, Failed, Unsupported, Missing, Matches };
struct PathCheckView {
  PathCheckCase kind = PathCheckCase::None;
  std::string text;                  // the message (empty for None)
  std::vector<std::string> entries;  // Missing: the first five missing entries
};
PathCheckView pathCheckResult(const SettingsPart& part);
// The most missing entries the result lists.
inline constexpr size_t kPathMissingShown = 5;

// The automation section's status: Running, else Error when a last error is
// kept, else Stopped.
std::string mcpStatusText(const model::MCPStatus& status);
// The token line: while revealed the held token, or "…" before it is loaded;
// while hidden eight bullets, followed by the last four characters of a
// held token longer than four.
std::string mcpTokenLine(const SettingsPart& part);

// A read-only row: a label and its value.
struct SettingsValue {
  std::string label;
  std::string value;

  friend bool operator==(const SettingsValue&, const SettingsValue&) = default;
};
// The Data section's facts: data folder, database size, schema version and,
// for a settings record above version 0, the settings file's version.
std::vector<SettingsValue> dataFacts(const FrameworkPart& window);
// The first three backups in list order: their time and size.
std::vector<SettingsValue> latestBackups(const SettingsPart& part, ZoneFunc zone = localZone);
inline constexpr size_t kBackupsShown = 3;
// The About section's rows: version, commit and build when known, and the
// runtime row (operating system and architecture joined by "/", always).
std::vector<SettingsValue> aboutRows(const FrameworkPart& window);

}  // namespace larkspire::views
