#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

WindowHost* windowHostOf(Host* host) {
  return dynamic_cast<WindowHost*>(host);
}

// "/settings" and every longer path beginning with it: the settings window,
// not a route.
bool isSettingsRoute(std::string_view path) {
  return path.size() > 8 && path.starts_with("/settings");
}

}  // namespace

void FrameworkPart::Navigate(std::string_view route) {
  std::string path = route.empty() ? "/home" : std::string(route);
  if (isSettingsRoute(path)) {
    Preferences();
    return;
  }
  router.Push(std::move(path));
  refresh();
}

void FrameworkPart::showWorkbenchTab(int tab) {
  router.Push("/workbench");
  app().workbenchTab = tab;
  reloadTabData(tab);
  refresh();
}

void FrameworkPart::reloadTabData(int tab) {
  switch (tab) {
    case 0:
      runOnShownRepo(Command::ReloadFiles);
      break;
    case 2:
      runOnShownRepo(Command::ReloadHistory);
      break;
    case 3:
      runOnShownRepo(Command::ReloadBranches);
      break;
    case 4:
      runOnShownRepo(Command::ReloadStashes);
      break;
    default:
      break;  // Changes shows the status the window keeps fresh anyway
  }
}

bool FrameworkPart::runOnShownRepo(Command command, const CommandArgs& args) {
  return app().repoReady() && commands.run(command, args);
}

void FrameworkPart::armAutoFetchWake() {
  if (app().gitAutoFetchMinutes > 0 && app().gitRepo && !app().autoFetchWakeArmed) {
    commands.run(Command::ArmAutoFetchWake);
  }
}

void FrameworkPart::Preferences() {
  // A window opening now shows toasts from now on, not the last one shown.
  if (!app().settingsOpen) settingsToastSerial = handedToastSerial;
  app().settingsOpen = true;
  app().loadGitIdentity();
  app().loadGitSigning();
  if (host) host->ShowSettings();
  refresh();
}

void FrameworkPart::SettingsClosed() {
  app().settingsOpen = false;
  app().mcpToken.clear();
  app().mcpTokenReveal = false;
  app().dropForgeTokens();
}

void FrameworkPart::OpenLogs() {
  if (services.Diagnostics) reportError(services.Diagnostics->OpenLogFolder());
  router.Push("/logs");
  refresh();
}

void FrameworkPart::ShowToast(std::string_view message) {
  if (base::TrimSpace(message).empty()) return;
  toastMsg = std::string(message);
  refresh();
}

void FrameworkPart::ShowError(std::string_view message) {
  errorMsg = std::string(message);
  refresh();
}

std::string FrameworkPart::RepoRoot() const {
  return app().gitRepo ? app().gitRepo->Root : std::string();
}

bool FrameworkPart::WindowHostAvailable() const {
  return windowHostOf(host) != nullptr;
}

void FrameworkPart::NewWindow() {
  if (auto* wh = windowHostOf(host)) wh->NewWindow();
}

void FrameworkPart::OpenRepoInNewWindow(std::string_view path) {
  auto* wh = windowHostOf(host);
  if (!wh) return;
  // Only a blank path stands for the open repository; any other is a literal
  // folder name, blanks at its ends included.
  std::string target = base::TrimSpace(path).empty() ? RepoRoot() : std::string(path);
  if (target.empty()) return;
  wh->OpenRepoInNewWindow(std::move(target));
}

void FrameworkPart::NewWindowWithRepository() {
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

void FrameworkPart::ExportNotes() {
  app().exportNotes();
}

void FrameworkPart::ExportDiagnostics() {
  app().exportDiagnostics();
}

void FrameworkPart::CheckUpdates() {
  if (services.Updates) services.Updates->Check();
}

}  // namespace larkspire::views
