#include "views/conflictai/conflictai_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

void registerConflictAI(ConflictAIPart& part) {
  SessionPart& s = part.session();
  // what the conflict views ask of the proposals for the file they show
  s.commands.add(Command::PrepareConflictAI,
                 [&part](const CommandArgs& a) { part.prepareConflictAI(a.target); });
  s.commands.add(Command::RecheckConflictAI,
                 [&part](const CommandArgs& a) { part.recheckConflictAI(a.target); });
  s.commands.add(Command::ConflictAIStale,
                 [&part](const CommandArgs& a) { part.markConflictAIStale(a.target); });
  s.commands.add(Command::SuggestConflictAI,
                 [&part](const CommandArgs&) { part.suggestConflictWithAI(); });
  s.confirmRows.add(aiSecretConfirmRow("ai-conflict-secret", s));
  s.confirmActions.add("ai-conflict-secret", [&part]() { part.sendConflictAISecret(); });

  // The AI proposals lie above the conflict view that asked for them; the
  // dialog's own dismissal hides them and leaves a running request going.
  s.dialogTable.add(
      kConflictAIDialog, 290, [&part]() { return part.conflictAIShown(); },
      [&part]() { part.dismissConflictAIModal(); });
}

}  // namespace larkspire::views
