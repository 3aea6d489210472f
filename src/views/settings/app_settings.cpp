// The settings window's own steps: leaving it, its tabs, and every control
// of the General, Keyboard, Appearance, Updates, Logging and Data sections.
// Each control stores one field through updateSettings; a few then apply the
// saved value to the running program through the host.

#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/settings/settings_copies.h"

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

void SettingsPart::leaveSettings() {
  if (app().confirmOpen) return;
  settingsOpen = false;
  mcpToken.clear();
  mcpTokenReveal = false;
  if (app().host) app().host->CloseSettings();
  app().refresh();
}

void SettingsPart::selectSettingsTab(int tab) {
  settingsTab = clampSettingsTab(tab);
  app().refresh();
}

SettingsChoices SettingsPart::languageOptions() const {
  SettingsChoices out;
  out.labels.push_back(locales::SettingsLanguageSystem());
  out.values.emplace_back();
  if (!app().host) return out;
  for (std::string& tag : app().host->Languages()) {
    out.labels.push_back(app().host->Autonym(tag));
    out.values.push_back(std::move(tag));
  }
  return out;
}

std::string SettingsPart::languageLabel(std::string_view value) const {
  SettingsChoices options = languageOptions();
  return options.labels[static_cast<size_t>(options.indexOf(value))];
}

void SettingsPart::setOpenAtLogin(bool on) {
  if (!app().host) return;
  // The login item first: a setting that says "on" while nothing starts the
  // program at login would be a lie.
  if (base::Err err = app().host->SetLaunchAtLogin(on)) {
    app().reportError(err);
    app().refresh();
    return;
  }
  app().updateSettings(setting([on](config::Settings& s) { s.General.OpenAtLogin = on; }));
}

void SettingsPart::setGlobalShortcutEnabled(bool on) {
  app().updateSettings(setting([on](config::Settings& s) { s.General.GlobalShortcutEnabled = on; }),
                       [this, on](const config::Settings& saved) {
                         if (!app().host) return;
                         if (app().host->ApplyShortcut(saved.General.GlobalShortcut, on)) {
                           app().toastMsg = locales::ToastShortcutFailed();
                           app().toastType = "error";
                         }
                       });
}

void SettingsPart::submitShortcut() {
  std::string draft = shortcutDraft;
  app().updateSettings(
      setting([draft](config::Settings& s) {
        s.General.GlobalShortcut = draft;
        s.General.GlobalShortcutEnabled = true;
      }),
      [this](const config::Settings& saved) {
        if (!app().host) return;
        // An empty combination was saved switched off; registering nothing
        // only drops the previous shortcut, which cannot fail.
        const bool failed = bool(app().host->ApplyShortcut(saved.General.GlobalShortcut, true));
        app().toastMsg = failed ? locales::ToastShortcutFailed() : locales::ToastShortcutOK();
        if (failed) app().toastType = "error";
      });
}

void SettingsPart::setTheme(std::string value) {
  app().updateSettings(setting([value](config::Settings& s) { s.Theme = value; }),
                       [this](const config::Settings& saved) {
                         if (app().host) app().host->ApplyTheme(saved.Theme);
                       });
}

void SettingsPart::setAccent(std::string value) {
  app().updateSettings(setting([value](config::Settings& s) { s.Accent = value; }));
}

void SettingsPart::setDensity(std::string value) {
  app().updateSettings(setting([value](config::Settings& s) { s.Density = value; }));
}

void SettingsPart::setMotion(std::string value) {
  app().updateSettings(setting([value](config::Settings& s) { s.Motion = value; }));
}

void SettingsPart::setAutoCheckUpdates(bool on) {
  if (app().services.Updates) app().services.Updates->SetAutomaticChecks(on);
  app().updateSettings(setting([on](config::Settings& s) { s.Updates.AutoCheck = on; }));
}

void SettingsPart::setAutoDownloadUpdates(bool on) {
  if (app().services.Updates) app().services.Updates->SetAutomaticDownloads(on);
  app().updateSettings(setting([on](config::Settings& s) { s.Updates.AutoDownload = on; }));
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

void SettingsPart::setLogLevel(std::string value) {
  app().updateSettings(setting([value](config::Settings& s) { s.Logging.Level = value; }),
                       applyLogging(app()));
}

void SettingsPart::setLogMaxSizeMB(int64_t megabytes) {
  app().updateSettings(
      setting([megabytes](config::Settings& s) { s.Logging.MaxSizeMB = megabytes; }),
      applyLogging(app()));
}

void SettingsPart::setLogMaxFiles(int64_t files) {
  app().updateSettings(setting([files](config::Settings& s) { s.Logging.MaxFiles = files; }),
                       applyLogging(app()));
}

void SettingsPart::openLogFolder() {
  if (!app().services.Diagnostics) return;
  if (base::Err err = app().services.Diagnostics->OpenLogFolder()) {
    app().reportError(err);
    app().refresh();
  }
}

void SettingsPart::openDataFolder() {
  if (!app().services.Diagnostics) return;
  if (base::Err err = app().services.Diagnostics->OpenDataFolder()) {
    app().reportError(err);
    app().refresh();
  }
}

void SettingsPart::askClearNotes() {
  app().requestConfirm("clear-notes");
}

void SettingsPart::askResetSettings() {
  app().requestConfirm("reset-settings");
}

void SettingsPart::resetSettings() {
  if (!app().services.Settings) return;
  config::Updated reset = app().services.Settings->Reset();
  if (reset.Err) {
    app().reportError(reset.Err);
    app().refresh();
    return;
  }
  const config::Settings& d = reset.Settings;
  app().settings = d;
  launchAtLogin = d.General.OpenAtLogin;
  shortcutDraft = d.General.GlobalShortcut;
  app().errorMsg.clear();
  // The running program follows the defaults; a refusal here changes nothing
  // the user could act on. The login item and the updater are reset too, so
  // that what the switches show is what the program does.
  if (app().host) {
    app().host->ApplyTheme(d.Theme);
    (void)app().host->SetLocale(d.Language);
    (void)app().host->ApplyLogging(d.Logging);
    (void)app().host->ApplyShortcut(d.General.GlobalShortcut, d.General.GlobalShortcutEnabled);
    if (app().host->LaunchAtLogin() != d.General.OpenAtLogin) {
      (void)app().host->SetLaunchAtLogin(d.General.OpenAtLogin);
    }
  }
  if (app().services.Updates) {
    app().services.Updates->SetAutomaticChecks(d.Updates.AutoCheck);
    app().services.Updates->SetAutomaticDownloads(d.Updates.AutoDownload);
  }
  app().workbenchWidth = queueWidthFromSettings(d);
  mcpPortDraft = static_cast<double>(d.MCP.Port);
  if (app().services.MCP && !d.MCP.Enabled) {
    auto mcp = app().services.MCP;
    app().background(
        "mcp.stop", TaskKind::Normal, [mcp](const base::Context& ctx) { return mcp->Stop(ctx); },
        [this, mcp](const base::Err&) { mcpStatus = mcp->Status(); });
  }
  // The other working fields follow through this redraw's revision check.
  app().refresh();
}

void SettingsPart::applySettingsState(const config::Settings& s) {
  app().settings = s;
  // The drafts the user may be editing keep their values.
  loadWorkingCopies(app(), s, /*opening=*/false);
  app().commands.run(Command::ApplyAISettings);
}

}  // namespace larkspire::views
