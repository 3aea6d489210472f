#include "views/app.h"

namespace larkspire::views {

void registerOperations(App& app) {
  app.confirmActions.add("abort-operation", [](App& a) { a.abortOperation(); });
  app.confirmActions.add("start-bisect", [](App& a) { a.runStartBisect(a.confirmResetHash); });
  app.confirmActions.add("interactive-rebase", [](App& a) { a.runInteractiveRebase(); });
}

}  // namespace larkspire::views
