#include "views/app.h"

namespace larkspire::views {

void registerHistory(App& app) {
  // the history list
  app.commands.add(Command::ReloadHistory, [&app](const CommandArgs&) { app.reloadHistory(); });
  app.commands.add(Command::ReconcileHistoryBranch,
                   [&app](const CommandArgs&) { app.reconcileHistoryBranchFilter(); });

  // the commit detail and its dialogs

  // blame and file history

  // compare
}

}  // namespace larkspire::views
