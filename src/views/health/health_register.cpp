#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(App& app) {
  using C = ConfirmIcon;
  app.confirmRows.add({"run-gc", C::Refresh, false,
                       [](const App&) { return L::WorkbenchMaintenanceGCTitle(); },
                       [](const App&) { return L::WorkbenchMaintenanceGCMessage(); },
                       [](const App&) { return L::WorkbenchMaintenanceNote(); },
                       [](const App&) { return L::WorkbenchMaintenanceRunGC(); }});
  app.confirmRows.add({"doctor-prune-remote", C::Refresh, false,
                       [](const App&) { return L::WorkbenchDoctorPruneTitle(); },
                       [](const App& a) { return L::WorkbenchDoctorPruneMessage(a.confirmRemote); },
                       [](const App&) { return L::WorkbenchDoctorPruneNote(); },
                       [](const App&) { return L::WorkbenchDoctorPruneAction(); }});
}

}  // namespace

void registerHealth(App& app) {
  // a running scan is cancelled
  app.repoEvents.onClosed([&app] { app.resetHealth(); });
  app.commands.add(Command::Maintenance, [&app](const CommandArgs&) { app.openMaintenance(); });
  // After a repair elsewhere (pulling LFS objects, pruning a remote,
  // deleting merged branches): a fresh scan while the dialog shows.
  app.commands.add(Command::RepoDoctor, [&app](const CommandArgs&) {
    if (app.maintenanceOpen) app.loadRepoDoctor();
  });
  addConfirmRows(app);
  app.confirmActions.add("run-gc", [](App& a) { a.runRepoGC(); });
  app.confirmActions.add("doctor-prune-remote",
                         [](App& a) { a.pruneRemoteNamed(a.confirmRemote); });

  // Repository health: closing keeps a running scan, whose report is
  // stored when it arrives.
  app.dialogTable.add(
      DialogID::Maintenance, 480, [](const App& a) { return a.maintenanceOpen; },
      [](App& a) { a.closeMaintenance(); });
}

}  // namespace larkspire::views
