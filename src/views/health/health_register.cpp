#include "locales/catalog_gen.h"
#include "views/health/confirms.h"
#include "views/health/health_part.h"
#include "views/health/requests.h"
#include "views/session/session_part.h"
#include "views/sync/requests.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(SessionPart& s) {
  using C = ConfirmIcon;
  s.confirmRows.add<health::ConfirmRunGC>({C::Refresh, false,
                                           []() { return L::WorkbenchMaintenanceGCTitle(); },
                                           []() { return L::WorkbenchMaintenanceGCMessage(); },
                                           []() { return L::WorkbenchMaintenanceNote(); },
                                           []() { return L::WorkbenchMaintenanceRunGC(); }});
  s.confirmRows.add<health::ConfirmDoctorPruneRemote>(
      {C::Refresh, false, []() { return L::WorkbenchDoctorPruneTitle(); },
       [&s]() {
         return L::WorkbenchDoctorPruneMessage(
             s.confirming<health::ConfirmDoctorPruneRemote>()->remote);
       },
       []() { return L::WorkbenchDoctorPruneNote(); },
       []() { return L::WorkbenchDoctorPruneAction(); }});
}

}  // namespace

void registerHealth(HealthPart& part) {
  SessionPart& s = part.session();
  s.paletteSources.add(510, [&s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(paletteGroup::Branch, locales::WorkbenchMaintenance(), PaletteIcon::Shield,
          [&s] { s.requests.ask(health::OpenMaintenance{}); });
  });
  // a running scan is cancelled
  s.repoEvents.onClosed([&part] { part.resetHealth(); });
  s.requests.handle<health::OpenMaintenance>(
      [&part](const health::OpenMaintenance&) { part.openMaintenance(); });
  // After a repair elsewhere (pulling LFS objects, pruning a remote,
  // deleting merged branches): a fresh scan while the dialog shows.
  s.requests.handle<health::ReloadDoctor>([&part](const health::ReloadDoctor&) {
    if (part.maintenanceOpen) part.loadRepoDoctor();
  });
  addConfirmRows(s);
  s.confirmActions.add<health::ConfirmRunGC>(
      [&part](const health::ConfirmRunGC&) { part.runRepoGC(); });
  s.confirmActions.add<health::ConfirmDoctorPruneRemote>(
      [&s](const health::ConfirmDoctorPruneRemote& c) {
        s.requests.ask(sync::PruneRemote{c.remote});
      });

  // Repository health: closing keeps a running scan, whose report is
  // stored when it arrives.
  s.dialogTable.add(
      kMaintenanceDialog, 480, [&part]() { return part.maintenanceOpen; },
      [&part]() { part.closeMaintenance(); });
}

}  // namespace larkspire::views
