#include "views/app.h"

namespace larkspire::views {

void registerHistory(App& app) {
  app.repoEvents.onClosed([&app] { app.closeBlameAndCompare(); });
  // The list draws the refs beside its commits: it follows every move.
  app.repoEvents.onChanged([&app](const model::RepoChange& change) {
    if (change.refs) app.reloadHistoryKeepingPlace();
  });
  // the history list
  app.commands.add(Command::ReloadHistory, [&app](const CommandArgs&) { app.reloadHistory(); });
  app.commands.add(Command::ReconcileHistoryBranch,
                   [&app](const CommandArgs&) { app.reconcileHistoryBranchFilter(); });

  // the commit actions
  app.confirmActions.add("squash-commits", [](App& a) { a.squashCommits(a.confirmDiscardPaths); });
  app.confirmActions.add("undo-commit", [](App& a) { a.undoLastCommit(); });
  app.confirmActions.add("checkout-detach", [](App& a) { a.checkoutDetached(a.confirmResetHash); });
  app.commands.add(Command::UndoCommit,
                   [&app](const CommandArgs&) { app.requestUndoCommitHead(); });

  // the commit detail and its dialogs

  // blame and file history
  app.commands.add(Command::FileHistory,
                   [&app](const CommandArgs& a) { app.showFileHistory(a.target); });
  app.commands.add(Command::Blame,
                   [&app](const CommandArgs& a) { app.openBlameRev(a.target, a.option); });

  // compare
}

}  // namespace larkspire::views
