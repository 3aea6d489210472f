#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

WindowHost* windowHostOf(Host* host) { return dynamic_cast<WindowHost*>(host); }

// "/settings" and every longer path beginning with it: the settings window,
// not a route.
bool isSettingsRoute(std::string_view path) {
  return path.size() > 8 && path.starts_with("/settings");
}

}  // namespace

void App::Navigate(std::string_view route) {
  std::string path = route.empty() ? "/home" : std::string(route);
  if (isSettingsRoute(path)) {
    Preferences();
    return;
  }
  router.Push(std::move(path));
  refresh();
}

void App::showWorkbenchTab(int tab) {
  router.Push("/workbench");
  workbenchTab = tab;
  reloadTabData(tab);
  refresh();
}

void App::reloadTabData(int tab) {
  switch (tab) {
    case 0: reloadFilesRoot(); break;
    case 2: reloadHistory(); break;
    case 3: reloadBranches(); break;
    case 4: reloadStashes(); break;
    default: break;  // Changes shows the status the window keeps fresh anyway
  }
}

void App::Preferences() {
  // A window opening now shows toasts from now on, not the last one shown.
  if (!settingsOpen) settingsToastSerial = handedToastSerial;
  settingsOpen = true;
  loadGitIdentity();
  loadGitSigning();
  if (host) host->ShowSettings();
  refresh();
}

void App::SettingsClosed() {
  settingsOpen = false;
  mcpToken.clear();
  mcpTokenReveal = false;
}

void App::OpenLogs() {
  if (services.Diagnostics) reportError(services.Diagnostics->OpenLogFolder());
  router.Push("/logs");
  refresh();
}

void App::ShowToast(std::string_view message) {
  if (base::TrimSpace(message).empty()) return;
  toastMsg = std::string(message);
  refresh();
}

void App::ShowError(std::string_view message) {
  errorMsg = std::string(message);
  refresh();
}

std::string App::RepoRoot() const { return gitRepo ? gitRepo->Root : std::string(); }

bool App::WindowHostAvailable() const { return windowHostOf(host) != nullptr; }

void App::NewWindow() {
  if (auto* wh = windowHostOf(host)) wh->NewWindow();
}

void App::OpenRepoInNewWindow(std::string_view path) {
  auto* wh = windowHostOf(host);
  if (!wh) return;
  // Only a blank path stands for the open repository; any other is a literal
  // folder name, blanks at its ends included.
  std::string target = base::TrimSpace(path).empty() ? RepoRoot() : std::string(path);
  if (target.empty()) return;
  wh->OpenRepoInNewWindow(std::move(target));
}

void App::NewWindowWithRepository() {
  if (!windowHostOf(host)) return;
  auto picked = host->PickFolder(locales::WorkbenchOpenRepo());
  if (!picked) {
    reportError(picked.error());
    refresh();
    return;
  }
  if (picked->empty()) return;
  OpenRepoInNewWindow(*picked);
}

void App::ExportNotes() { exportNotes(); }

void App::ExportDiagnostics() { exportDiagnostics(); }

void App::CheckUpdates() {
  if (services.Updates) services.Updates->Check();
}

}  // namespace larkspire::views
