#include "locales/catalog_gen.h"
#include "views/ai/ai_part.h"
#include "views/ai/confirms.h"
#include "views/ai/requests.h"
#include "views/framework/format.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(AIPart& part, SessionPart& s) {
  using C = ConfirmIcon;
  s.confirmRows.add<ai::ConfirmAICommit>(
      {C::Sparkle, false, []() { return L::WorkbenchAIPreviewTitle(); },
       [&part]() {
         if (!part.aiScopeReady) return L::WorkbenchAIScopeMeasuring();
         return L::WorkbenchAIPreviewMessage(part.aiScope.Files, formatBytes(part.aiScope.Bytes));
       },
       [&part]() { return part.aiScopeReady ? aiScopeNote(part.aiScope) : std::string(); },
       []() { return L::WorkbenchAIGenerate(); }, /*settingsWindow=*/false,
       // the preview runs once the scope is measured
       [&part]() { return part.aiScopeReady; }});
  s.confirmRows.add<ai::ConfirmAIExplainSecret>(aiSecretConfirmRow<ai::ConfirmAIExplainSecret>(s));
  ConfirmRow draft = aiSecretConfirmRow<ai::ConfirmAICommitSecret>(s);
  draft.note = [&part]() { return aiScopeNote(part.aiScope); };
  s.confirmRows.add<ai::ConfirmAICommitSecret>(std::move(draft));
}

}  // namespace

void registerAI(AIPart& part) {
  SessionPart& s = part.session();
  s.paletteSources.add(800, [&s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(paletteGroup::AI, locales::WorkbenchAIGenerate(), PaletteIcon::Sparkle,
          [&s] { s.requests.ask(ai::DraftCommit{}); });
  });
  s.paletteSources.add(830, [&s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(paletteGroup::AI, locales::WorkbenchAIExplain(), PaletteIcon::Sparkle,
          [&s] { s.requests.ask(ai::Explain{}); });
  });
  s.paletteSources.add(910, [&s](PaletteTable& t) {
    t.add(paletteGroup::AI, locales::WorkbenchAIRail(), PaletteIcon::Sparkle,
          [&s] { s.requests.ask(ai::ToggleRail{}); });
  });
  // the explanation, the suggestion and the measured scope; a running turn
  // ends without a result
  s.repoEvents.onClosed([&part] { part.closeAIOverlays(); });
  s.requests.handle<ai::ToggleRail>([&part](const ai::ToggleRail&) { part.toggleAIRail(); });
  // The queue drawer opened: the two are never open together.
  s.requests.handle<ai::CloseRail>([&part](const ai::CloseRail&) { part.aiRailOpen = false; });
  s.requests.handle<ai::DraftCommit>([&part](const ai::DraftCommit&) { part.requestAICommit(); });
  s.requests.handle<ai::Explain>([&part](const ai::Explain&) { part.aiExplain(); });
  // the commit bar's AI row
  s.requests.handle<ai::CancelTurn>([&part](const ai::CancelTurn&) { part.cancelAITurn(); });
  s.requests.handle<ai::UseSuggestion>(
      [&part](const ai::UseSuggestion&) { part.useAISuggestion(); });
  s.requests.handle<ai::DiscardSuggestion>(
      [&part](const ai::DiscardSuggestion&) { part.discardAISuggestion(); });
  addConfirmRows(part, s);
  s.confirmActions.add<ai::ConfirmAICommit>(
      [&part](const ai::ConfirmAICommit&) { part.aiGenerateCommit(); });
  s.confirmActions.add<ai::ConfirmAIExplainSecret>(
      [&part](const ai::ConfirmAIExplainSecret&) { part.aiExplainConfirmed(); });
  s.confirmActions.add<ai::ConfirmAICommitSecret>(
      [&part](const ai::ConfirmAICommitSecret&) { part.aiGenerateCommit(); });

  // The agent's explanation: the frame's ×, Escape and the backdrop hide
  // it and leave a running turn going; its result still lands.
  s.dialogTable.add(
      kAIExplainDialog, 530, [&part]() { return part.aiOpen; },
      [&part]() { part.dismissAIModal(); });
}

}  // namespace larkspire::views
