#include "views/app.h"

namespace larkspire::views {

void registerBatch(App& app) {
  app.repoEvents.onClosed([&app] { app.gitBatchOpen = false; });
  // the batch result's retry, from its dialog and the batch error banner
  app.commands.add(Command::BatchRetry, [&app](const CommandArgs&) { app.prepareBatchRetry(); });
  app.confirmActions.add("retry-batch-locks", [](App& a) { a.retryBatchFailed(); });

  // housekeeping
  app.confirmActions.add("clean-untracked", [](App& a) { a.runCleanUntracked(); });
  app.confirmActions.add("delete-merged-branches", [](App& a) { a.deleteMergedBranches(); });
}

}  // namespace larkspire::views
