/*
 * Forwards the shell's calls to the methods and fields of App. The full type is known here through
 * views/app.h, which deleting an App and converting it to its base parts both need; callers get by
 * with the forward declaration.
 */
#include "views/window/window_seams.h"

#include <utility>

#include "views/app.h"
#include "views/shortcuts.h"

namespace larkspire::views {

void AppDelete::operator()(App* app) const {
  delete app;
}

AppPtr newWindowState(Host* host, std::string version, bool crash, bool skipAutoOpenRecent,
                      Services services) {
  // New returns a pointer with another deleter, so ownership is released and taken over by AppPtr
  // at once.
  return AppPtr(
      New(host, std::move(version), crash, skipAutoOpenRecent, std::move(services)).release());
}

std::vector<std::string> windowShortcutKeys() {
  std::vector<std::string> out;
  for (const WindowShortcut& s : windowShortcuts()) out.push_back(s.keys);
  return out;
}

// The reference is to a base of App itself, so it is valid only while that App lives.
FrameworkPart& frameworkOf(App& views) {
  return views;
}

SessionPart& sessionOf(App& views) {
  return views;
}

void openRepoIn(App& views, std::string_view path) {
  views.openRepo(std::string(path));
}

void openRepoDialogIn(App& views) {
  views.openRepoDialog();
}

void restoreRecentIn(App& views, const std::vector<model::RecentRepo>& recent) {
  views.RestoreRecent(recent);
}

void maybeOpenOnboarding(App& views) {
  views.MaybeShowOnboarding();
}

void openFileIn(App& views, std::string_view path) {
  views.OpenFile(std::string(path));
}

void clearRecentIn(App& views) {
  views.ClearRecentRepos();
}

void applySettingsIn(App& views, const config::Settings& settings) {
  views.applySettingsState(settings);
}

void exportDiagnosticsIn(App& views) {
  views.exportDiagnostics();
}

// Clearing the token and its reveal flag keeps both from outliving the settings window.
void settingsWindowClosed(App& views) {
  views.settingsOpen = false;
  views.mcpToken.clear();
  views.mcpTokenReveal = false;
}

}  // namespace larkspire::views
