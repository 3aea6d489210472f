#include "views/app.h"

namespace larkspire::views {

void registerAI(App& app) {
  // the explanation, the suggestion and the measured scope; a running turn
  // ends without a result
  app.repoEvents.onClosed([&app] { app.closeAIOverlays(); });
  app.commands.add(Command::ToggleAIRail, [&app](const CommandArgs&) { app.toggleAIRail(); });
  app.commands.add(Command::AIDraftCommit, [&app](const CommandArgs&) { app.requestAICommit(); });
  app.commands.add(Command::AIExplain, [&app](const CommandArgs&) { app.aiExplain(); });
  app.confirmActions.add("ai-commit", [](App& a) { a.aiGenerateCommit(); });
  app.confirmActions.add("ai-explain-secret", [](App& a) { a.aiExplainConfirmed(); });
}

}  // namespace larkspire::views
