#include "views/app.h"

namespace larkspire::views {

void registerConflictAI(App& app) {
  // The AI proposals lie above the conflict view that asked for them; the
  // dialog's own dismissal hides them and leaves a running request going.
  app.dialogTable.add(
      DialogID::ConflictAI, 290, [](const App& a) { return a.conflictAIShown(); },
      [](App& a) { a.dismissConflictAIModal(); });
}

}  // namespace larkspire::views
