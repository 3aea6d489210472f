#include "views/app.h"

namespace larkspire::views {

void registerConflictAI(App& app) {
  // what the conflict views ask of the proposals for the file they show
  app.commands.add(Command::PrepareConflictAI,
                   [&app](const CommandArgs& a) { app.prepareConflictAI(a.target); });
  app.commands.add(Command::RecheckConflictAI,
                   [&app](const CommandArgs& a) { app.recheckConflictAI(a.target); });
  app.commands.add(Command::ConflictAIStale,
                   [&app](const CommandArgs& a) { app.markConflictAIStale(a.target); });
  app.commands.add(Command::SuggestConflictAI,
                   [&app](const CommandArgs&) { app.suggestConflictWithAI(); });

  // The AI proposals lie above the conflict view that asked for them; the
  // dialog's own dismissal hides them and leaves a running request going.
  app.dialogTable.add(
      DialogID::ConflictAI, 290, [](const App& a) { return a.conflictAIShown(); },
      [](App& a) { a.dismissConflictAIModal(); });
}

}  // namespace larkspire::views
