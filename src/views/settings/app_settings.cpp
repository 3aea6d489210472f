// The settings window's own steps: leaving it, its tabs, and every control
// of the General, Keyboard, Appearance, Updates, Logging and Data sections.
// Each control stores one field through updateSettings; a few then apply the
// saved value to the running program through the host.

#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

// An edit that sets one field and never fails.
template <class Set>
std::function<base::Err(config::Settings&)> setting(Set set) {
  return [set = std::move(set)](config::Settings& s) {
    set(s);
    return base::Err();
  };
}

}  // namespace

void App::leaveSettings() {
  if (confirmOpen) return;
  settingsOpen = false;
  mcpToken.clear();
  mcpTokenReveal = false;
  if (host) host->CloseSettings();
  refresh();
}

void App::selectSettingsTab(int tab) {
  settingsTab = clampSettingsTab(tab);
  refresh();
}

SettingsChoices App::languageOptions() const {
  SettingsChoices out;
  out.labels.push_back(locales::SettingsLanguageSystem());
  out.values.emplace_back();
  if (!host) return out;
  for (std::string& tag : host->Languages()) {
    out.labels.push_back(host->Autonym(tag));
    out.values.push_back(std::move(tag));
  }
  return out;
}

std::string App::languageLabel(std::string_view value) const {
  SettingsChoices options = languageOptions();
  return options.labels[static_cast<size_t>(options.indexOf(value))];
}

void App::setOpenAtLogin(bool on) {
  if (!host) return;
  // The login item first: a setting that says "on" while nothing starts the
  // program at login would be a lie.
  if (base::Err err = host->SetLaunchAtLogin(on)) {
    reportError(err);
    refresh();
    return;
  }
  updateSettings(setting([on](config::Settings& s) { s.General.OpenAtLogin = on; }));
}

void App::setGlobalShortcutEnabled(bool on) {
  updateSettings(setting([on](config::Settings& s) { s.General.GlobalShortcutEnabled = on; }),
                 [this, on](const config::Settings& saved) {
                   if (!host) return;
                   if (host->ApplyShortcut(saved.General.GlobalShortcut, on)) {
                     toastMsg = locales::ToastShortcutFailed();
                   }
                 });
}

void App::submitShortcut() {
  std::string draft = shortcutDraft;
  updateSettings(setting([draft](config::Settings& s) {
                   s.General.GlobalShortcut = draft;
                   s.General.GlobalShortcutEnabled = true;
                 }),
                 [this](const config::Settings& saved) {
                   if (!host) return;
                   // An empty combination was saved switched off; registering nothing
                   // only drops the previous shortcut, which cannot fail.
                   toastMsg = host->ApplyShortcut(saved.General.GlobalShortcut, true)
                                  ? locales::ToastShortcutFailed()
                                  : locales::ToastShortcutOK();
                 });
}

void App::setTheme(std::string value) {
  updateSettings(setting([value](config::Settings& s) { s.Theme = value; }),
                 [this](const config::Settings& saved) {
                   if (host) host->ApplyTheme(saved.Theme);
                 });
}

void App::setAccent(std::string value) {
  updateSettings(setting([value](config::Settings& s) { s.Accent = value; }));
}

void App::setDensity(std::string value) {
  updateSettings(setting([value](config::Settings& s) { s.Density = value; }));
}

void App::setMotion(std::string value) {
  updateSettings(setting([value](config::Settings& s) { s.Motion = value; }));
}

void App::setAutoCheckUpdates(bool on) {
  if (services.Updates) services.Updates->SetAutomaticChecks(on);
  updateSettings(setting([on](config::Settings& s) { s.Updates.AutoCheck = on; }));
}

void App::setAutoDownloadUpdates(bool on) {
  if (services.Updates) services.Updates->SetAutomaticDownloads(on);
  updateSettings(setting([on](config::Settings& s) { s.Updates.AutoDownload = on; }));
}

namespace {

// Applies the saved logging settings to the running program.
std::function<void(const config::Settings&)> applyLogging(App& app) {
  return [&app](const config::Settings& saved) {
    if (!app.host) return;
    if (base::Err err = app.host->ApplyLogging(saved.Logging)) app.reportError(err);
  };
}

}  // namespace

void App::setLogLevel(std::string value) {
  updateSettings(setting([value](config::Settings& s) { s.Logging.Level = value; }),
                 applyLogging(*this));
}

void App::setLogMaxSizeMB(int64_t megabytes) {
  updateSettings(setting([megabytes](config::Settings& s) { s.Logging.MaxSizeMB = megabytes; }),
                 applyLogging(*this));
}

void App::setLogMaxFiles(int64_t files) {
  updateSettings(setting([files](config::Settings& s) { s.Logging.MaxFiles = files; }),
                 applyLogging(*this));
}

void App::openLogFolder() {
  if (!services.Diagnostics) return;
  if (base::Err err = services.Diagnostics->OpenLogFolder()) {
    reportError(err);
    refresh();
  }
}

void App::openDataFolder() {
  if (!services.Diagnostics) return;
  if (base::Err err = services.Diagnostics->OpenDataFolder()) {
    reportError(err);
    refresh();
  }
}

void App::askClearNotes() {
  requestConfirm("clear-notes");
}

void App::askResetSettings() {
  requestConfirm("reset-settings");
}

void App::resetSettings() {
  if (!services.Settings) return;
  config::Updated reset = services.Settings->Reset();
  if (reset.Err) {
    reportError(reset.Err);
    refresh();
    return;
  }
  const config::Settings& d = reset.Settings;
  settings = d;
  launchAtLogin = d.General.OpenAtLogin;
  shortcutDraft = d.General.GlobalShortcut;
  errorMsg.clear();
  // The running program follows the defaults; a refusal here changes nothing
  // the user could act on. The login item and the updater are reset too, so
  // that what the switches show is what the program does.
  if (host) {
    host->ApplyTheme(d.Theme);
    (void)host->SetLocale(d.Language);
    (void)host->ApplyLogging(d.Logging);
    (void)host->ApplyShortcut(d.General.GlobalShortcut, d.General.GlobalShortcutEnabled);
    if (host->LaunchAtLogin() != d.General.OpenAtLogin) {
      (void)host->SetLaunchAtLogin(d.General.OpenAtLogin);
    }
  }
  if (services.Updates) {
    services.Updates->SetAutomaticChecks(d.Updates.AutoCheck);
    services.Updates->SetAutomaticDownloads(d.Updates.AutoDownload);
  }
  workbenchWidth = queueWidthFromSettings(d);
  mcpPortDraft = static_cast<double>(d.MCP.Port);
  if (services.MCP && !d.MCP.Enabled) {
    auto mcp = services.MCP;
    background(
        "mcp.stop", [mcp](const base::Context& ctx) { return mcp->Stop(ctx); },
        [this, mcp](const base::Err&) { mcpStatus = mcp->Status(); });
  }
  // The other working fields follow through this redraw's revision check.
  refresh();
}

}  // namespace larkspire::views
