#include "views/conflictai/confirms.h"
#include "views/conflictai/conflictai_part.h"
#include "views/conflictai/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {

void registerConflictAI(ConflictAIPart& part) {
  SessionPart& s = part.session();
  // what the conflict views ask of the proposals for the file they show
  s.requests.handle<conflictai::Prepare>(
      [&part](const conflictai::Prepare& a) { part.prepareConflictAI(a.path); });
  s.requests.handle<conflictai::Recheck>(
      [&part](const conflictai::Recheck& a) { part.recheckConflictAI(a.path); });
  s.requests.handle<conflictai::MarkStale>(
      [&part](const conflictai::MarkStale& a) { part.markConflictAIStale(a.path); });
  s.requests.handle<conflictai::Suggest>(
      [&part](const conflictai::Suggest&) { part.suggestConflictWithAI(); });
  s.confirmRows.add<conflictai::ConfirmAIConflictSecret>(
      aiSecretConfirmRow<conflictai::ConfirmAIConflictSecret>(s));
  s.confirmActions.add<conflictai::ConfirmAIConflictSecret>(
      [&part](const conflictai::ConfirmAIConflictSecret&) { part.sendConflictAISecret(); });

  // The AI proposals lie above the conflict view that asked for them; the
  // dialog's own dismissal hides them and leaves a running request going.
  s.dialogTable.add(
      kConflictAIDialog, 290, [&part]() { return part.conflictAIShown(); },
      [&part]() { part.dismissConflictAIModal(); });
}

}  // namespace larkspire::views
