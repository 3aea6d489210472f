#include "views/app.h"

namespace larkspire::views {

void registerHistory(App& app) {
  // the history list
  app.commands.add(Command::ReloadHistory, [&app](const CommandArgs&) { app.reloadHistory(); });
  app.commands.add(Command::ReconcileHistoryBranch,
                   [&app](const CommandArgs&) { app.reconcileHistoryBranchFilter(); });

  // the commit detail and its dialogs

  // blame and file history
  app.commands.add(Command::FileHistory,
                   [&app](const CommandArgs& a) { app.showFileHistory(a.target); });
  app.commands.add(Command::Blame,
                   [&app](const CommandArgs& a) { app.openBlameRev(a.target, a.option); });

  // compare
}

}  // namespace larkspire::views
