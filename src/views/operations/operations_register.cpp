#include "views/app.h"

namespace larkspire::views {

void registerOperations(App& app) {
  // the reword modal and the rewords queued in this repository
  app.repoEvents.onClosed([&app] { app.resetOperations(); });
  app.confirmActions.add("abort-operation", [](App& a) { a.abortOperation(); });
  app.confirmActions.add("start-bisect", [](App& a) { a.runStartBisect(a.confirmResetHash); });
  app.confirmActions.add("interactive-rebase", [](App& a) { a.runInteractiveRebase(); });
}

}  // namespace larkspire::views
