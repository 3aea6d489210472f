#pragma once

// The view state of one main window: one part per feature, each declaring
// its fields and its operations (see docs/ui.md). Plain C++ without Qt: the
// widgets of a window (WindowView) are built once and synced from this
// record, and tests drive it with a fake Host. Main thread only, apart from
// the atomic counters.

#include <memory>
#include <string>

#include "views/chrome/chrome_part.h"
#include "views/framework/framework_part.h"
#include "views/logs/logs_part.h"
#include "views/repos/repos_part.h"
#include "views/settings/settings_part.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {

struct App : FrameworkPart, WorkbenchPart, ReposPart, ChromePart, SettingsPart, LogsPart {
  App() = default;
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  // Expires with the App: work posted to the main thread from other threads
  // (the repository-change hook) checks it before touching the record.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  // ---- settings (app.cpp, app_settings.cpp) ---------------------------------
  // Copies a settings snapshot into the window and the form fields made from
  // it.
  void applySettingsState(const config::Settings& s);

  // ---- Git settings tab (app_git_settings.cpp) ------------------------------
  // The identity and the signing configuration of the shown repository, for
  // the form; only the newest load of each lands, and only while its
  // repository is still shown.
  void loadGitIdentity();
  void loadGitSigning();
  // Writes the form's identity (trimmed) to the repository's configuration,
  // or to the user's with gitIdentityGlobal.
  void saveGitIdentity();
  bool gitIdentitySaveEnabled() const;
  // Writes the form's signing configuration; signing without a key is
  // refused before Git is asked.
  void saveGitSigning();
  bool gitSigningSaveEnabled() const;
  // Probes gitBinary (blank: search); a found executable is stored.
  void testGitBinary();
  // Stores the working Git values and the executable path.
  void saveGitSettings();
  // Stores the working Git values the workbench and the tab share.
  void persistGitRuntimeSettings();
  // The rows that store at once: each sets its working value, then persists.
  void chooseGitPullMode(std::string_view label);
  void setGitShowUntracked(bool on);
  void setGitStageAllByDefault(bool on);
  void setGitAutoFetchMinutes(double minutes);
  void setGitPushLargeFileMB(double megabytes);
  void chooseDefaultDiffLayout(std::string_view label);
  void setGitDiffContext(double lines);
  // The signing form: nothing is stored until it is saved.
  void chooseGitSigningFormat(std::string_view label);
  void setGitSigningKeyPath(std::string key);
  // The first remote as the Remote row shows it; empty without remotes.
  std::string gitRemoteSummary() const;
  // Empties the identity and signing forms of the repository left behind.
  void resetGitConfigForms();
};

inline App& FrameworkPart::app() { return static_cast<App&>(*this); }
inline const App& FrameworkPart::app() const { return static_cast<const App&>(*this); }
inline App& WorkbenchPart::app() { return static_cast<App&>(*this); }
inline const App& WorkbenchPart::app() const { return static_cast<const App&>(*this); }
inline App& ReposPart::app() { return static_cast<App&>(*this); }
inline const App& ReposPart::app() const { return static_cast<const App&>(*this); }
inline App& ChromePart::app() { return static_cast<App&>(*this); }
inline const App& ChromePart::app() const { return static_cast<const App&>(*this); }
inline App& SettingsPart::app() { return static_cast<App&>(*this); }
inline const App& SettingsPart::app() const { return static_cast<const App&>(*this); }
inline App& LogsPart::app() { return static_cast<App&>(*this); }
inline const App& LogsPart::app() const { return static_cast<const App&>(*this); }

// Builds the view state of one window; main thread, before its first frame.
std::unique_ptr<App> New(Host* host, std::string version, bool crash, bool skipAutoOpenRecent,
                         Services services);

}  // namespace larkspire::views
