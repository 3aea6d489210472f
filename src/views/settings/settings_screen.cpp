/*
 * Turns the settings state into ready-to-draw values: select choices, shortcut texts, result
 * messages and rows of label and value. Nothing is cached between calls, so texts are looked up
 * again each time and follow the current language and state. The choice lists keep labels and
 * values in step by position, and the select handlers map a picked position back to a stored value
 * through the same lists. beginSettingsFrame is the function that changes state: it writes the
 * corrected tab back, takes the waiting toasts and settles the confirmation.
 */
#include "views/settings/settings_screen.h"

#include <algorithm>

#include "locales/catalog_gen.h"
#include "views/framework/about.h"
#include "views/framework/frame.h"
#include "views/session/session_part.h"
#include "views/settings/settings_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;
using TextFn = std::string (*)();

// Rows carry label functions, called here, so the labels are in the language of this call. Row
// order matters: the first row is what indexOf and valueAt fall back to.
SettingsChoices choices(std::initializer_list<std::pair<TextFn, const char*>> rows) {
  SettingsChoices out;
  for (const auto& [label, value] : rows) {
    out.labels.push_back(label());
    out.values.emplace_back(value);
  }
  return out;
}

// The format with its first "%d" replaced by the number; the format is our
// own constant, never a catalogue text.
std::string fillNumber(std::string_view format, int64_t n) {
  std::string out(format);
  // "%d MB" with 42 gives "42 MB"; a format without "%d" comes back unchanged.
  if (size_t at = out.find("%d"); at != std::string::npos) out.replace(at, 2, std::to_string(n));
  return out;
}

}  // namespace

int clampSettingsTab(int tab) {
  // Too high also goes to the first tab, not the last: 5 and -1 both give 0.
  return tab >= 0 && tab < kSettingsTabCount ? tab : 0;
}

std::string settingsTabLabel(int tab) {
  // Ordered by tab index. The table is static, so it holds functions and not texts, which would
  // keep the language of the first call. Raising kSettingsTabCount without adding a label here
  // leaves a null pointer that would be called.
  static constexpr TextFn labels[kSettingsTabCount] = {&L::SettingsGeneral, &L::SettingsGit,
                                                       &L::SettingsAI, &L::SettingsAdvanced,
                                                       &L::SettingsAbout};
  return labels[clampSettingsTab(tab)]();
}

float settingsTabWidth(float windowWidth) {
  // 640 gives (640 - 60) / 5 = 116; 300 gives 48, raised to 56. The floor takes over below a width
  // of 340.
  return std::max(56.0f, (windowWidth - 60) / kSettingsTabCount);
}

float settingsHeaderStart(float titleBarInset) {
  return std::max(16.0f, titleBarInset + 16);
}

int SettingsChoices::indexOf(std::string_view value) const {
  // 0 means the first choice, an unlisted value or an empty list, so the result alone does not
  // prove a match.
  auto at = std::find(values.begin(), values.end(), value);
  return at == values.end() ? 0 : static_cast<int>(at - values.begin());
}

std::string SettingsChoices::valueAt(int index) const {
  // This has to come before the range check, whose fallback calls front(), which is undefined on
  // an empty vector.
  if (values.empty()) return {};
  if (index < 0 || index >= static_cast<int>(values.size())) return values.front();
  return values[static_cast<size_t>(index)];
}

std::string SettingsChoices::valueOfLabel(std::string_view label) const {
  auto at = std::find(labels.begin(), labels.end(), label);
  // A label is turned into its position and then into the value there, so valueAt also covers the
  // empty list.
  return valueAt(at == labels.end() ? 0 : static_cast<int>(at - labels.begin()));
}

SettingsChoices themeChoices() {
  return choices({{&L::SettingsThemeSystem, "system"},
                  {&L::SettingsThemeLight, "light"},
                  {&L::SettingsThemeDark, "dark"}});
}

SettingsChoices accentChoices() {
  return choices({{&L::SettingsAccentSystem, "system"},
                  {&L::SettingsAccentIndigo, "indigo"},
                  {&L::SettingsAccentViolet, "violet"},
                  {&L::SettingsAccentEmerald, "emerald"},
                  {&L::SettingsAccentAmber, "amber"},
                  {&L::SettingsAccentRose, "rose"}});
}

SettingsChoices densityChoices() {
  return choices(
      {{&L::SettingsDensityComfortable, "comfortable"}, {&L::SettingsDensityCompact, "compact"}});
}

SettingsChoices motionChoices() {
  // An unlisted stored value shows as the first row, on. The "off" text must stay the same as the
  // one beginSettingsFrame compares with.
  return choices({{&L::PrefsMotionOn, "system"}, {&L::PrefsMotionOff, "off"}});
}

SettingsChoices logLevelChoices() {
  return choices({{&L::LogLevelDebug, "debug"},
                  {&L::LogLevelInfo, "info"},
                  {&L::LogLevelWarn, "warn"},
                  {&L::LogLevelError, "error"}});
}

SettingsChoices intOptions(const std::vector<int64_t>& values, int64_t current,
                           std::string_view format) {
  std::vector<int64_t> all = values;
  // The stored number goes to the end and is not sorted in: {1, 5, 10} with 7 becomes 1, 5, 10, 7.
  // Zero and negative numbers get no choice, so looking them up later falls back to the first one.
  if (current > 0 && std::find(all.begin(), all.end(), current) == all.end()) {
    all.push_back(current);
  }
  SettingsChoices out;
  for (int64_t n : all) {
    out.labels.push_back(fillNumber(format, n));
    // Plain decimal text, so callers can find a number with std::to_string and parse the picked
    // value back.
    out.values.push_back(std::to_string(n));
  }
  return out;
}

SettingsChoices logSizeChoices(int64_t current) {
  return intOptions({5, 10, 25, 50, 100}, current, "%d MB");
}

SettingsChoices logFilesChoices(int64_t current) {
  return intOptions({3, 5, 10, 20}, current, "%d");
}

std::vector<ShortcutEntry> shortcutGrid(std::string_view system) {
  struct Row {
    TextFn label;
    std::vector<std::string> keys;
  };
  // The keys of the window shortcuts and the menu bar; single texts are
  // shown as they are.
  const Row rows[] = {
      {&L::WorkbenchCommandPalette, {"\u2318", "K"}},
      {&L::QuickOpenCommand, {"\u2318", "P"}},
      {&L::PrefsKeySelect, {"\u2191 \u2193"}},
      {&L::WorkbenchStage, {"Space"}},
      {&L::WorkbenchCommit, {"\u2318", "\u23ce"}},
      {&L::WorkbenchPush, {"\u2318", "\u21e7", "P"}},
      {&L::PrefsKeyViews, {"\u2318", "1\u20135"}},
      {&L::PrefsKeyWorkbench, {"\u2318", "\u21e7", "G"}},
      {&L::SettingsTitle, {"\u2318", ","}},
      {&L::PrefsKeyClose, {"Esc"}},
  };
  std::vector<ShortcutEntry> out;
  for (const Row& r : rows) {
    // Only combinations go through shortcutFor: on Linux the command symbol and "K" become
    // "Ctrl+K", while "Space" or the arrows stay as written.
    out.push_back({r.label(), r.keys.size() == 1 ? r.keys.front() : shortcutFor(system, r.keys)});
  }
  return out;
}

PathCheckView pathCheckResult(const SettingsPart& part) {
  const model::PathCheck& check = part.pathCheck;
  // The order of these checks is the priority. A running check hides whatever error or result an
  // earlier one left behind.
  if (part.pathBusy) return {PathCheckCase::Checking, L::SettingsPathChecking(), {}};
  if (!part.pathErr.empty()) return {PathCheckCase::Failed, part.pathErr, {}};
  // An unsupported result counts only with AppPath filled in, so an empty check falls through to
  // None and claims nothing.
  if (!check.Supported && !check.AppPath.empty()) {
    return {PathCheckCase::Unsupported, L::SettingsPathUnsupported(), {}};
  }
  if (!check.Missing.empty()) {
    // The message counts all missing entries while the list is cut: seven missing give "7" in the
    // text and five entries. The minimum keeps the copied range inside the vector.
    const size_t shown = std::min(check.Missing.size(), kPathMissingShown);
    return {PathCheckCase::Missing, L::SettingsPathMissing(std::to_string(check.Missing.size())),
            std::vector<std::string>(check.Missing.begin(), check.Missing.begin() + shown)};
  }
  if (!check.LoginPath.empty()) return {PathCheckCase::Matches, L::SettingsPathOK(), {}};
  return {};
}

std::vector<SettingsValue> dataFacts(const FrameworkPart& window) {
  const model::SystemInfo& info = window.info();
  auto userData = info.Paths.find("userData");
  // Without a "userData" path the row stays, with an empty value, so these three rows keep their
  // positions.
  std::vector<SettingsValue> out = {
      {L::SettingsDataPath(), userData == info.Paths.end() ? std::string() : userData->second},
      {L::SettingsDatabaseSize(), formatBytes(info.DatabaseSize)},
      {L::SettingsSchemaVersion(), std::to_string(info.SchemaVersion)},
  };
  if (window.settings().Version > 0) {
    std::string version = "v";
    version += std::to_string(window.settings().Version);
    out.push_back({"settings.json", std::move(version)});
  }
  return out;
}

std::vector<SettingsValue> latestBackups(const SettingsPart& part, ZoneFunc zone) {
  std::vector<SettingsValue> out;
  for (const model::Backup& b : part.backups) {
    if (out.size() == kBackupsShown) break;
    out.push_back({formatTime(b.ModTime, zone), formatBytes(b.Size)});
  }
  return out;
}

std::vector<SettingsValue> aboutRows(const FrameworkPart& window) {
  std::vector<SettingsValue> out;
  for (AboutFact& fact : aboutFacts(window.meta().Version, window.info(), AboutView::Settings)) {
    out.push_back({std::move(fact.Label), std::move(fact.Value)});
  }
  return out;
}

std::string mcpStatusText(const model::MCPStatus& status) {
  // Running is tested first, so an error kept from earlier does not show while the server runs.
  if (status.Running) return locales::SettingsMCPStatusRunning();
  if (!status.LastError.empty()) return locales::SettingsMCPStatusError();
  return locales::SettingsMCPStatusStopped();
}

std::string mcpTokenLine(const SettingsPart& part) {
  const std::string& token = part.mcpToken;
  if (part.mcpTokenReveal) return token.empty() ? "\u2026" : token;
  std::string line = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";
  // A token of four characters or fewer gets bullets alone, since its last four would be the whole
  // token. "abcdef" ends in "cdef". The number of bullets is fixed and does not give away the
  // length.
  if (token.size() > 4) line += token.substr(token.size() - 4);
  return line;
}

SettingsFrameOut beginSettingsFrame(SettingsPart& part) {
  SessionPart& s = part.session();
  SettingsFrameOut out;
  out.theme = s.settings().Theme;
  out.finishAnimations = s.settings().Motion == "off";
  // The clamped tab is written back to the part, so later readers of settingsTab get a valid index
  // too.
  part.settingsTab = clampSettingsTab(part.settingsTab);
  out.tab = part.settingsTab;
  if (auto toast = takeToast(s, ToastWindow::Settings)) out.toast = std::move(toast->Message);
  out.withdrawnToasts = takeWithdrawnToasts(s, ToastWindow::Settings);
  // Settled before the next call, so that the question of which window draws the confirmation is
  // answered on the settled state.
  s.settleConfirm();
  out.confirm = confirmDrawnBy(s, true);
  return out;
}

}  // namespace larkspire::views
