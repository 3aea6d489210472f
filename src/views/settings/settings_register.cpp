#include "locales/catalog_gen.h"
#include "views/session/session_part.h"
#include "views/settings/requests.h"
#include "views/settings/settings_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(SettingsPart& part, SessionPart& s) {
  using C = ConfirmIcon;
  s.confirmRows.add({"clear-notes", C::Trash, true, []() { return L::SettingsClearNotesTitle(); },
                     []() { return L::SettingsClearNotesMessage(); }, nullptr,
                     []() { return L::ActionDelete(); },
                     /*settingsWindow=*/true});
  s.confirmRows.add({"reset-settings", C::Warning, true, []() { return L::SettingsResetTitle(); },
                     []() { return L::SettingsResetMessage(); }, nullptr,
                     []() { return L::ActionReset(); },
                     /*settingsWindow=*/true});
  s.confirmRows.add({"delete-ai-profile", C::Trash, true,
                     []() { return L::SettingsAIProfileDeleteTitle(); },
                     [&part]() { return L::SettingsAIProfileDeleteMessage(part.aiProfileName); },
                     nullptr, []() { return L::SettingsAIProfileDelete(); }});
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
  s.confirmActions.add("clear-notes", [&part]() { part.clearNotes(); });
  s.confirmActions.add("reset-settings", [&part]() { part.resetSettings(); });
  s.confirmActions.add("delete-ai-profile", [&part]() { part.deleteAIProfile(); });
  s.requests.handle<settings::OpenLogFolder>(
      [&part](const settings::OpenLogFolder&) { part.openLogFolder(); });
  s.requests.handle<settings::OpenDataFolder>(
      [&part](const settings::OpenDataFolder&) { part.openDataFolder(); });
  s.requests.handle<settings::ExportDiagnostics>(
      [&part](const settings::ExportDiagnostics&) { part.exportDiagnostics(); });
  s.requests.handle<settings::ExportNotes>(
      [&part](const settings::ExportNotes&) { part.exportNotes(); });
  s.requests.handle<settings::Open>([&part, &s](const settings::Open&) {
    // A window opening now shows toasts from now on, not the last one shown.
    if (!part.settingsOpen) s.settingsToastSerial = s.handedToastSerial;
    part.settingsOpen = true;
    part.loadGitIdentity();
    part.loadGitSigning();
    if (s.host) s.host->ShowSettings();
    s.refresh();
  });
  s.requests.handle<settings::ShowTab>(
      [&part](const settings::ShowTab& args) { part.settingsTab = static_cast<int>(args.tab); });
  s.requests.handle<settings::Closed>([&part](const settings::Closed&) {
    part.settingsOpen = false;
    part.mcpToken.clear();
    part.mcpTokenReveal = false;
  });
  s.requests.handle<settings::Saved>(
      [&part, &s](const settings::Saved&) { part.applySettingsState(s.settings); });
  s.requests.handle<settings::ApplyAI>(
      [&part, &s](const settings::ApplyAI&) { part.applyAISettings(s.settings); });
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
