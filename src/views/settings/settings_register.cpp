#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(App& app) {
  using C = ConfirmIcon;
  app.confirmRows.add({"clear-notes", C::Trash, true,
                       [](const App&) { return L::SettingsClearNotesTitle(); },
                       [](const App&) { return L::SettingsClearNotesMessage(); }, nullptr,
                       [](const App&) { return L::ActionDelete(); },
                       /*settingsWindow=*/true});
  app.confirmRows.add({"reset-settings", C::Warning, true,
                       [](const App&) { return L::SettingsResetTitle(); },
                       [](const App&) { return L::SettingsResetMessage(); }, nullptr,
                       [](const App&) { return L::ActionReset(); },
                       /*settingsWindow=*/true});
  app.confirmRows.add(
      {"delete-ai-profile", C::Trash, true,
       [](const App&) { return L::SettingsAIProfileDeleteTitle(); },
       [](const App& a) { return L::SettingsAIProfileDeleteMessage(a.aiProfileName); }, nullptr,
       [](const App&) { return L::SettingsAIProfileDelete(); }});
}

}  // namespace

void registerSettings(App& app) {
  // The identity and signing forms show the repository they were loaded for.
  app.repoEvents.onClosed([&app] { app.resetGitConfigForms(); });
  addConfirmRows(app);
  app.confirmActions.add("clear-notes", [](App& a) { a.clearNotes(); });
  app.confirmActions.add("reset-settings", [](App& a) { a.resetSettings(); });
  app.confirmActions.add("delete-ai-profile", [](App& a) { a.deleteAIProfile(); });
  app.commands.add(Command::OpenLogFolder, [&app](const CommandArgs&) { app.openLogFolder(); });
  app.commands.add(Command::OpenDataFolder, [&app](const CommandArgs&) { app.openDataFolder(); });
  app.commands.add(Command::ExportDiagnostics,
                   [&app](const CommandArgs&) { app.exportDiagnostics(); });
  app.commands.add(Command::SettingsSaved,
                   [&app](const CommandArgs&) { app.applySettingsState(app.settings); });
  app.commands.add(Command::ApplyAISettings,
                   [&app](const CommandArgs&) { app.applyAISettings(app.settings); });
  // The forge tokens section saves a host's provider choice at once.
  app.commands.add(Command::SetForgeProvider, [&app](const CommandArgs& args) {
    app.updateSettings([host = args.target, provider = args.option](config::Settings& s) {
      if (provider.empty()) {
        s.Git.ForgeProviders.erase(host);
      } else {
        s.Git.ForgeProviders[host] = provider;
      }
      return base::Err();
    });
  });
}

}  // namespace larkspire::views
