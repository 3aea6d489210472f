#include "views/app.h"

namespace larkspire::views {

void registerHealth(App& app) {
  // a running scan is cancelled
  app.repoEvents.onClosed([&app] { app.resetHealth(); });
  app.commands.add(Command::Maintenance, [&app](const CommandArgs&) { app.openMaintenance(); });
  // After a repair elsewhere (pulling LFS objects, pruning a remote,
  // deleting merged branches): a fresh scan while the dialog shows.
  app.commands.add(Command::RepoDoctor, [&app](const CommandArgs&) {
    if (app.maintenanceOpen) app.loadRepoDoctor();
  });
  app.confirmActions.add("run-gc", [](App& a) { a.runRepoGC(); });
  app.confirmActions.add("doctor-prune-remote",
                         [](App& a) { a.pruneRemoteNamed(a.confirmRemote); });
}

}  // namespace larkspire::views
