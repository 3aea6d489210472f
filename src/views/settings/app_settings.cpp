// The settings window's own steps: leaving it, its tabs, and every control
// of the General, Keyboard, Appearance, Updates, Logging and Data sections.
// Each control stores one field through updateSettings; a few then apply the
// saved value to the running program through the host.

#include "locales/catalog_gen.h"
#include "views/repos/requests.h"
#include "views/session/session_part.h"
#include "views/settings/confirms.h"
#include "views/settings/requests.h"
#include "views/settings/settings_part.h"
#include "views/workbench/requests.h"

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
  if (session().confirmOpen()) return;
  settingsOpen = false;
  mcpToken.clear();
  mcpTokenReveal = false;
  if (session().host()) session().host()->CloseSettings();
  session().refresh();
}

void SettingsPart::selectSettingsTab(int tab) {
  settingsTab = clampSettingsTab(tab);
  session().refresh();
}

SettingsChoices SettingsPart::languageOptions() const {
  SettingsChoices out;
  out.labels.push_back(locales::SettingsLanguageSystem());
  out.values.emplace_back();
  if (!session().host()) return out;
  for (std::string& tag : session().host()->Languages()) {
    out.labels.push_back(session().host()->Autonym(tag));
    out.values.push_back(std::move(tag));
  }
  return out;
}

std::string SettingsPart::languageLabel(std::string_view value) const {
  SettingsChoices options = languageOptions();
  return options.labels[static_cast<size_t>(options.indexOf(value))];
}

void SettingsPart::setOpenAtLogin(bool on) {
  if (!session().host()) return;
  // The login item first: a setting that says "on" while nothing starts the
  // program at login would be a lie.
  if (base::Err err = session().host()->SetLaunchAtLogin(on)) {
    session().reportError(err);
    session().refresh();
    return;
  }
  session().updateSettings(setting([on](config::Settings& s) { s.General.OpenAtLogin = on; }));
}

void SettingsPart::setGlobalShortcutEnabled(bool on) {
  session().updateSettings(
      setting([on](config::Settings& s) { s.General.GlobalShortcutEnabled = on; }),
      [this, on](const config::Settings& saved) {
        if (!session().host()) return;
        if (session().host()->ApplyShortcut(saved.General.GlobalShortcut, on)) {
          session().ShowToast(Toast{locales::ToastShortcutFailed(), {}, {}, "error"});
        }
      });
}

void SettingsPart::submitShortcut() {
  std::string draft = shortcutDraft;
  session().updateSettings(setting([draft](config::Settings& s) {
                             s.General.GlobalShortcut = draft;
                             s.General.GlobalShortcutEnabled = true;
                           }),
                           [this](const config::Settings& saved) {
                             if (!session().host()) return;
                             // An empty combination was saved switched off; registering nothing
                             // only drops the previous shortcut, which cannot fail.
                             const bool failed = bool(session().host()->ApplyShortcut(
                                 saved.General.GlobalShortcut, true));
                             session().ShowToast(Toast{failed ? locales::ToastShortcutFailed()
                                                              : locales::ToastShortcutOK(),
                                                       {},
                                                       {},
                                                       failed ? "error" : ""});
                           });
}

void SettingsPart::setTheme(std::string value) {
  session().updateSettings(setting([value](config::Settings& s) { s.Theme = value; }),
                           [this](const config::Settings& saved) {
                             if (session().host()) session().host()->ApplyTheme(saved.Theme);
                           });
}

void SettingsPart::setAccent(std::string value) {
  session().updateSettings(setting([value](config::Settings& s) { s.Accent = value; }));
}

void SettingsPart::setDensity(std::string value) {
  session().updateSettings(setting([value](config::Settings& s) { s.Density = value; }));
}

void SettingsPart::setMotion(std::string value) {
  session().updateSettings(setting([value](config::Settings& s) { s.Motion = value; }));
}

void SettingsPart::setAutoCheckUpdates(bool on) {
  if (session().services().Updates) session().services().Updates->SetAutomaticChecks(on);
  session().updateSettings(setting([on](config::Settings& s) { s.Updates.AutoCheck = on; }));
}

void SettingsPart::setAutoDownloadUpdates(bool on) {
  if (session().services().Updates) session().services().Updates->SetAutomaticDownloads(on);
  session().updateSettings(setting([on](config::Settings& s) { s.Updates.AutoDownload = on; }));
}

namespace {

// Applies the saved logging settings to the running program.
std::function<void(const config::Settings&)> applyLogging(SessionPart& s) {
  return [&s](const config::Settings& saved) {
    if (!s.host()) return;
    if (base::Err err = s.host()->ApplyLogging(saved.Logging)) s.reportError(err);
  };
}

}  // namespace

void SettingsPart::setLogLevel(std::string value) {
  session().updateSettings(setting([value](config::Settings& s) { s.Logging.Level = value; }),
                           applyLogging(session()));
}

void SettingsPart::setLogMaxSizeMB(int64_t megabytes) {
  session().updateSettings(
      setting([megabytes](config::Settings& s) { s.Logging.MaxSizeMB = megabytes; }),
      applyLogging(session()));
}

void SettingsPart::setLogMaxFiles(int64_t files) {
  session().updateSettings(setting([files](config::Settings& s) { s.Logging.MaxFiles = files; }),
                           applyLogging(session()));
}

void SettingsPart::openLogFolder() {
  if (!session().services().Diagnostics) return;
  if (base::Err err = session().services().Diagnostics->OpenLogFolder()) {
    session().reportError(err);
    session().refresh();
  }
}

void SettingsPart::openDataFolder() {
  if (!session().services().Diagnostics) return;
  if (base::Err err = session().services().Diagnostics->OpenDataFolder()) {
    session().reportError(err);
    session().refresh();
  }
}

void SettingsPart::askClearNotes() {
  session().requestConfirm(settings::ConfirmClearNotes{});
}

void SettingsPart::askResetSettings() {
  session().requestConfirm(settings::ConfirmResetSettings{});
}

void SettingsPart::resetSettings() {
  if (!session().services().Settings) return;
  config::Updated reset = session().services().Settings->Reset();
  if (reset.Err) {
    session().reportError(reset.Err);
    session().refresh();
    return;
  }
  const config::Settings& d = reset.Settings;
  session().keepSettings(d);
  launchAtLogin = d.General.OpenAtLogin;
  shortcutDraft = d.General.GlobalShortcut;
  session().ShowError("");
  // The running program follows the defaults; a refusal here changes nothing
  // the user could act on. The login item and the updater are reset too, so
  // that what the switches show is what the program does.
  if (session().host()) {
    session().host()->ApplyTheme(d.Theme);
    (void)session().host()->SetLocale(d.Language);
    (void)session().host()->ApplyLogging(d.Logging);
    (void)session().host()->ApplyShortcut(d.General.GlobalShortcut,
                                          d.General.GlobalShortcutEnabled);
    if (session().host()->LaunchAtLogin() != d.General.OpenAtLogin) {
      (void)session().host()->SetLaunchAtLogin(d.General.OpenAtLogin);
    }
  }
  if (session().services().Updates) {
    session().services().Updates->SetAutomaticChecks(d.Updates.AutoCheck);
    session().services().Updates->SetAutomaticDownloads(d.Updates.AutoDownload);
  }
  session().requests.ask(workbench::SettingsReset{});  // the queue column's width
  mcpPortDraft = static_cast<double>(d.MCP.Port);
  if (session().services().MCP && !d.MCP.Enabled) {
    auto mcp = session().services().MCP;
    session().background(
        "mcp.stop", TaskKind::Normal, [mcp](const base::Context& ctx) { return mcp->Stop(ctx); },
        [this, mcp](const base::Err&) { mcpStatus = mcp->Status(); });
  }
  // The other working fields follow through this redraw's revision check.
  session().refresh();
}

void SettingsPart::applySettingsState(const config::Settings& s) {
  // s may be the window's own copy: the copy before is taken first.
  const config::Settings before = session().settings();
  session().keepSettings(s);
  // The drafts the user may be editing keep their values.
  if (workingCopies.refill) workingCopies.refill(before, s);
  session().requests.ask(settings::ApplyAI{});
  // The repositories follow the Git they are run by.
  session().requests.ask(repos::GitExecutableSetting{s.Git.Binary});
}

}  // namespace larkspire::views
