#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(App& app) {
  using C = ConfirmIcon;
  app.confirmRows.add({"retry-batch-locks", C::Warning, true,
                       [](const App&) { return L::WorkbenchBatchRetryTitle(); },
                       [](const App& a) {
                         std::string failed =
                             confirmCount(a.gitBatchOutcome ? a.gitBatchOutcome->Failed.size() : 0);
                         if (a.gitLocks.empty()) return L::WorkbenchBatchRetryNoLocks(failed);
                         return L::WorkbenchBatchRetryMessage(confirmCount(a.gitLocks.size()),
                                                              failed);
                       },
                       [](const App& a) { return lockNote(a.gitLocks); },
                       [](const App&) { return L::WorkbenchBatchRetryAction(); }});
  app.confirmRows.add({"clean-untracked", C::Trash, true,
                       [](const App&) { return L::WorkbenchCleanUntrackedTitle(); },
                       [](const App&) { return L::WorkbenchCleanUntrackedMessage(); },
                       [](const App&) { return L::ModalSnapshotNote(); },
                       [](const App&) { return L::WorkbenchCleanUntracked(); }});
  app.confirmRows.add({"delete-merged-branches", C::Trash, true,
                       [](const App&) { return L::WorkbenchDeleteMergedTitle(); },
                       [](const App&) { return L::WorkbenchDeleteMergedMessage(); },
                       [](const App&) { return L::WorkbenchDeleteMergedNote(); },
                       [](const App&) { return L::WorkbenchDeleteMerged(); }});
}

}  // namespace

void registerBatch(App& app) {
  app.repoEvents.onClosed([&app] { app.gitBatchOpen = false; });
  // the batch result's retry, from its dialog and the batch error banner
  app.commands.add(Command::BatchRetry, [&app](const CommandArgs&) { app.prepareBatchRetry(); });
  addConfirmRows(app);
  app.confirmActions.add("retry-batch-locks", [](App& a) { a.retryBatchFailed(); });

  // housekeeping
  app.confirmActions.add("clean-untracked", [](App& a) { a.runCleanUntracked(); });
  app.confirmActions.add("delete-merged-branches", [](App& a) { a.deleteMergedBranches(); });

  app.dialogTable.add(
      DialogID::BatchDetails, 80, [](const App& a) { return a.gitBatchOpen && a.gitBatchOutcome; },
      [](App& a) { a.gitBatchOpen = false; });
}

}  // namespace larkspire::views
