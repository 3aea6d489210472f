#pragma once

// What the shell asks of a main window's view state. The shell holds the
// record as a forward-declared App and reaches it only through these: it
// makes and destroys one, reaches its framework (routes, toasts, errors, the
// recent list, the commands), and asks its repository and settings screens
// for the few things the menus, the links and the sessions need.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "model/repo.h"
#include "views/framework/framework_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

struct App;

// Destroys a window's view state.
struct AppDelete {
  void operator()(App* app) const;
};
using AppPtr = std::unique_ptr<App, AppDelete>;

// Builds the view state of one window (see New in views/app.h).
AppPtr newWindowState(Host* host, std::string version, bool crash, bool skipAutoOpenRecent,
                      Services services);

// The keys every main window binds itself, as Qt's portable key sequence
// text ("Ctrl+K"), in the order they are registered.
std::vector<std::string> windowShortcutKeys();

// The window's framework, and its shown repository.
FrameworkPart& frameworkOf(App& views);
SessionPart& sessionOf(App& views);

// Opens path as the window's repository (the repository screens' openRepo).
void openRepoIn(App& views, std::string_view path);
// The folder dialog; a chosen folder is opened.
void openRepoDialogIn(App& views);
// Hands the recent list to the first window, which opens the newest entry.
void restoreRecentIn(App& views, const std::vector<model::RecentRepo>& recent);
// Opens the onboarding when nothing is open and it was never finished.
void maybeOpenOnboarding(App& views);
// Opens the folder that holds path as the window's repository.
void openFileIn(App& views, std::string_view path);
// Empties the window's recent list (Clear Recent).
void clearRecentIn(App& views);

// The shared settings changed: the window takes them.
void applySettingsIn(App& views, const config::Settings& settings);
// Saves the diagnostics archive the user picks.
void exportDiagnosticsIn(App& views);
// The owner's view state after its settings window went.
void settingsWindowClosed(App& views);

}  // namespace larkspire::views
