#include "views/app.h"

namespace larkspire::views {

void registerSettings(App& app) {
  app.confirmActions.add("clear-notes", [](App& a) { a.clearNotes(); });
  app.confirmActions.add("reset-settings", [](App& a) { a.resetSettings(); });
  app.confirmActions.add("delete-ai-profile", [](App& a) { a.deleteAIProfile(); });
  app.commands.add(Command::ApplyAISettings,
                   [&app](const CommandArgs&) { app.applyAISettings(app.settings); });
}

}  // namespace larkspire::views
