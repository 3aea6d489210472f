#include "views/app.h"

namespace larkspire::views {

void registerWorkbench(App& app) {
  app.confirmActions.add("skip-hooks", [](App& a) {
    // A fresh hook failure must show a fresh banner.
    a.clearError();
    a.commitWithOptions(true);
  });
  app.confirmActions.add("commit-lfs", [](App& a) { a.commitConfirmed(); });
  app.commands.add(Command::LockRecovery, [&app](const CommandArgs&) { app.openLockRecovery(); });
  app.confirmActions.add("clear-git-locks", [](App& a) { a.clearGitLocks(); });
}

}  // namespace larkspire::views
