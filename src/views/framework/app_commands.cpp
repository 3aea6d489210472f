/*
 * Carries out the window's general commands: moving between routes, opening settings, logs or
 * another window, and setting the toast and the error banner. Changes to the route, toast or
 * banner are followed by refresh(), except in clearToast(); settings are asked for by publishing
 * an event.
 */
#include "base/strings.h"
#include "views/framework/framework_part.h"
#include "views/framework/window_events.h"

namespace larkspire::views {
namespace {

// Null for a missing host as well as for one that is no WindowHost, so callers need one check.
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

void FrameworkPart::Preferences() {
  events.publish(framework::SettingsAsked{});
}

void FrameworkPart::SettingsClosed() {
  events.publish(framework::SettingsClosed{});
}

void FrameworkPart::OpenLogs() {
  // A folder that fails to open puts up the banner, and the log page is still shown.
  if (services_.Diagnostics) reportError(services_.Diagnostics->OpenLogFolder());
  router.Push("/logs");
  refresh();
}

void FrameworkPart::ShowToast(std::string_view message) {
  // A blank message leaves the toast already showing in place.
  if (base::TrimSpace(message).empty()) return;
  toast_.Message = std::string(message);
  refresh();
}

void FrameworkPart::ShowToast(Toast toast) {
  if (base::TrimSpace(toast.Message).empty()) return;
  toast_ = std::move(toast);
  refresh();
}

void FrameworkPart::clearToast() {
  toast_ = {};
}

void FrameworkPart::ShowError(std::string_view message) {
  banner_.Msg = std::string(message);
  refresh();
}

void FrameworkPart::ShowError(std::string_view message, std::string_view code) {
  banner_.Msg = std::string(message);
  banner_.Code = std::string(code);
  refresh();
}

void FrameworkPart::ShowError(BannerState banner) {
  // An empty snapshot makes bannerSnapshot() fall back to the last one, so the new banner doesn't
  // carry an older banner's.
  gitRevealSnapshot_ = {};
  banner_ = std::move(banner);
  refresh();
}

bool FrameworkPart::WindowHostAvailable() const {
  return windowHostOf(host_) != nullptr;
}

void FrameworkPart::NewWindow() {
  if (auto* wh = windowHostOf(host_)) wh->NewWindow();
}

void FrameworkPart::CheckUpdates() {
  if (services_.Updates) services_.Updates->Check();
}

}  // namespace larkspire::views
