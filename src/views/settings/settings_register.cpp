#include "locales/catalog_gen.h"
#include "views/session/session_part.h"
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
  s.commands.add(Command::OpenLogFolder, [&part](const CommandArgs&) { part.openLogFolder(); });
  s.commands.add(Command::OpenDataFolder, [&part](const CommandArgs&) { part.openDataFolder(); });
  s.commands.add(Command::ExportDiagnostics,
                 [&part](const CommandArgs&) { part.exportDiagnostics(); });
  s.commands.add(Command::ExportNotes, [&part](const CommandArgs&) { part.exportNotes(); });
  s.commands.add(Command::OpenSettings, [&part, &s](const CommandArgs&) {
    // A window opening now shows toasts from now on, not the last one shown.
    if (!part.settingsOpen) s.settingsToastSerial = s.handedToastSerial;
    part.settingsOpen = true;
    part.loadGitIdentity();
    part.loadGitSigning();
    if (s.host) s.host->ShowSettings();
    s.refresh();
  });
  s.commands.add(Command::SettingsTab, [&part](const CommandArgs& args) {
    part.settingsTab = static_cast<int>(args.number);
  });
  s.commands.add(Command::SettingsClosed, [&part](const CommandArgs&) {
    part.settingsOpen = false;
    part.mcpToken.clear();
    part.mcpTokenReveal = false;
  });
  s.commands.add(Command::SettingsSaved,
                 [&part, &s](const CommandArgs&) { part.applySettingsState(s.settings); });
  s.commands.add(Command::ApplyAISettings,
                 [&part, &s](const CommandArgs&) { part.applyAISettings(s.settings); });
  // The forge tokens section saves a host's provider choice at once.
  s.commands.add(Command::SetForgeProvider, [&s](const CommandArgs& args) {
    s.updateSettings([host = args.target, provider = args.option](config::Settings& stored) {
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
