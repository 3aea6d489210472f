#include "locales/catalog_gen.h"
#include "views/framework/frame.h"
#include "views/framework/window_events.h"
#include "views/session/session_part.h"
#include "views/settings/confirms.h"
#include "views/settings/requests.h"
#include "views/settings/settings_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(SettingsPart& part, SessionPart& s) {
  using C = ConfirmIcon;
  s.confirmRows.add<settings::ConfirmClearNotes>(
      {C::Trash, true, []() { return L::SettingsClearNotesTitle(); },
       []() { return L::SettingsClearNotesMessage(); }, nullptr, []() { return L::ActionDelete(); },
       /*settingsWindow=*/true});
  s.confirmRows.add<settings::ConfirmResetSettings>(
      {C::Warning, true, []() { return L::SettingsResetTitle(); },
       []() { return L::SettingsResetMessage(); }, nullptr, []() { return L::ActionReset(); },
       /*settingsWindow=*/true});
  s.confirmRows.add<settings::ConfirmDeleteAIProfile>(
      {C::Trash, true, []() { return L::SettingsAIProfileDeleteTitle(); },
       [&part]() { return L::SettingsAIProfileDeleteMessage(part.aiProfileName); }, nullptr,
       []() { return L::SettingsAIProfileDelete(); }});
}

}  // namespace

void registerSettings(SettingsPart& part) {
  SessionPart& s = part.session();
  // The identity and signing forms show the repository they were loaded for:
  // emptied when it goes, loaded for the next one (signing only while the
  // window shows it; opening the window loads it).
  s.repoEvents.onClosed([&part] { part.resetGitConfigForms(); });
  s.repoEvents.onShown([&part](const std::string&) {
    part.loadGitIdentity();
    if (part.settingsOpen) part.loadGitSigning();
  });
  addConfirmRows(part, s);
  // The banner: a failure the Git or the AI section of the settings mends.
  const std::string& code = s.errorCode();
  auto git = [&s] { s.openGitSettings(); };
  auto ai = [&s] { s.openAISettings(); };
  s.bannerRows.add(80, {kGitSettingsAction, &L::WorkbenchAuthOpenSettings,
                        whenCodeIn(code, {"git_missing", "git_auth"}), git});
  s.bannerRows.add(
      120,
      {kAISettingsAction, &L::WorkbenchAIOpenSettings,
       whenCodeIn(code, {"ai_unconfigured", "ai_protocol", "ai_timeout", "ai_denied", "ai_auth"}),
       ai});
  s.bannerRows.add(
      310, {kSigningSettingsAction, &L::SettingsGit, whenCodeIn(code, {"git_signing"}), git});
  s.bannerRows.add(320, {kAISignInAction, &L::SettingsAISignIn, whenCodeIn(code, {"ai_auth"}), ai});
  s.bannerRows.add(
      330,
      {kForgeSettingsAction, &L::SettingsGit,
       whenCodeIn(code, {"forge_no_token", "forge_auth", "forge_forbidden", "forge_token"}), git});
  s.confirmActions.add<settings::ConfirmClearNotes>(
      [&part](const settings::ConfirmClearNotes&) { part.clearNotes(); });
  s.confirmActions.add<settings::ConfirmResetSettings>(
      [&part](const settings::ConfirmResetSettings&) { part.resetSettings(); });
  s.confirmActions.add<settings::ConfirmDeleteAIProfile>(
      [&part](const settings::ConfirmDeleteAIProfile&) { part.deleteAIProfile(); });
  s.requests.handle<settings::OpenLogFolder>(
      [&part](const settings::OpenLogFolder&) { part.openLogFolder(); });
  s.requests.handle<settings::OpenDataFolder>(
      [&part](const settings::OpenDataFolder&) { part.openDataFolder(); });
  s.requests.handle<settings::ExportDiagnostics>(
      [&part](const settings::ExportDiagnostics&) { part.exportDiagnostics(); });
  s.requests.handle<settings::ExportNotes>(
      [&part](const settings::ExportNotes&) { part.exportNotes(); });
  // The settings window, asked for by the framework: on the section asked
  // for, else on the one it shows.
  s.events.on<framework::SettingsAsked>([&part, &s](const framework::SettingsAsked& asked) {
    if (asked.section == framework::SettingsSection::Git) part.settingsTab = 1;
    if (asked.section == framework::SettingsSection::AI) part.settingsTab = 2;
    // A window opening now shows toasts from now on, not the last one shown.
    if (!part.settingsOpen) showToastsFromNow(s, ToastWindow::Settings);
    part.settingsOpen = true;
    part.loadGitIdentity();
    part.loadGitSigning();
    if (s.host()) s.host()->ShowSettings();
    s.refresh();
  });
  s.events.on<framework::SettingsClosed>([&part](const framework::SettingsClosed&) {
    part.settingsOpen = false;
    part.mcpToken.clear();
    part.mcpTokenReveal = false;
  });
  s.events.on<framework::SettingsSaved>(
      [&part, &s](const framework::SettingsSaved&) { part.applySettingsState(s.settings()); });
  s.requests.handle<settings::ApplyAI>(
      [&part, &s](const settings::ApplyAI&) { part.applyAISettings(s.settings()); });
  // The forge tokens section saves a host's provider choice at once.
  s.requests.handle<settings::SetForgeProvider>([&s](const settings::SetForgeProvider& args) {
    s.updateSettings([host = args.host, provider = args.provider](config::Settings& stored) {
      if (provider.empty()) {
        stored.Git.ForgeProviders.erase(host);
      } else {
        stored.Git.ForgeProviders[host] = provider;
      }
      return base::Err();
    });
  });
}

}  // namespace larkspire::views
