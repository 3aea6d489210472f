#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(App& app) {
  using C = ConfirmIcon;
  app.confirmRows.add(
      {"ai-commit", C::Sparkle, false, [](const App&) { return L::WorkbenchAIPreviewTitle(); },
       [](const App& a) {
         if (!a.aiScopeReady) return L::WorkbenchAIScopeMeasuring();
         return L::WorkbenchAIPreviewMessage(a.aiScope.Files, formatBytes(a.aiScope.Bytes));
       },
       [](const App& a) { return a.aiScopeReady ? aiScopeNote(a.aiScope) : std::string(); },
       [](const App&) { return L::WorkbenchAIGenerate(); }, /*settingsWindow=*/false,
       // the preview runs once the scope is measured
       [](const App& a) { return a.aiScopeReady; }});
  app.confirmRows.add({"ai-explain-secret", C::Warning, true,
                       [](const App&) { return L::WorkbenchAISecretTitle(); },
                       [](const App& a) { return L::WorkbenchAISecretMessage(a.gitSelectedPath); },
                       nullptr, [](const App&) { return L::WorkbenchAISecretSend(); }});
}

}  // namespace

void registerAI(App& app) {
  // the explanation, the suggestion and the measured scope; a running turn
  // ends without a result
  app.repoEvents.onClosed([&app] { app.closeAIOverlays(); });
  app.commands.add(Command::ToggleAIRail, [&app](const CommandArgs&) { app.toggleAIRail(); });
  app.commands.add(Command::AIDraftCommit, [&app](const CommandArgs&) { app.requestAICommit(); });
  app.commands.add(Command::AIExplain, [&app](const CommandArgs&) { app.aiExplain(); });
  addConfirmRows(app);
  app.confirmActions.add("ai-commit", [](App& a) { a.aiGenerateCommit(); });
  app.confirmActions.add("ai-explain-secret", [](App& a) { a.aiExplainConfirmed(); });

  // The agent's explanation: the frame's ×, Escape and the backdrop hide
  // it and leave a running turn going; its result still lands.
  app.dialogTable.add(
      DialogID::AIExplain, 530, [](const App& a) { return a.aiOpen; },
      [](App& a) { a.dismissAIModal(); });
}

}  // namespace larkspire::views
