#include "views/app.h"

namespace larkspire::views {
namespace {

// The list states of both screens read the filtered rows: the selected index
// is a position in the filtered list.
void bindRecoveryLists(App& app) {
  ListState& snapshots = app.recoveryList;
  snapshots.Selected = &app.recoverySelected;
  snapshots.Chosen = nullptr;
  snapshots.Count = [&app] { return static_cast<int>(app.filteredRecoveryIndexes().size()); };
  snapshots.KeyOf = [&app](int i) { return app.recovery[app.filteredRecoveryIndexes()[i]].ID; };
  snapshots.LabelOf = [&app](int i) {
    return recoverySnapshotLabel(app.recovery[app.filteredRecoveryIndexes()[i]]);
  };

  ListState& reflog = app.gitReflogList;
  reflog.Selected = &app.gitReflogSelected;
  reflog.Chosen = nullptr;
  reflog.Count = [&app] { return static_cast<int>(app.filteredReflogIndexes().size()); };
  reflog.KeyOf = [&app](int i) {
    const model::ReflogEntry& e = app.gitReflog[app.filteredReflogIndexes()[i]];
    return e.Selector + ":" + e.Hash;
  };
  reflog.LabelOf = [&app](int i) { return app.gitReflog[app.filteredReflogIndexes()[i]].Message; };
}

}  // namespace

void registerRecovery(App& app) {
  // the last recovery snapshot belongs to the repository it was taken in
  app.repoEvents.onClosed([&app] {
    app.closeRecoveryOverlays();
    app.clearUndoTarget();
  });
  app.commands.add(Command::Recovery, [&app](const CommandArgs&) { app.openRecovery(); });
  app.commands.add(Command::Reflog, [&app](const CommandArgs&) { app.openReflog(); });

  app.confirmActions.add("restore-snapshot", [](App& a) { a.restoreSnapshot(); });
  app.confirmActions.add("delete-snapshot", [](App& a) { a.deleteSnapshot(); });
  app.confirmActions.add("purge-snapshots", [](App& a) { a.purgeSnapshots(); });
  app.confirmActions.add("reflog-soft-reset", [](App& a) { a.resetSoftTo(a.confirmResetHash); });
  app.confirmActions.add("history-mixed-reset", [](App& a) { a.resetMixedTo(a.confirmResetHash); });
  app.confirmActions.add("history-hard-reset", [](App& a) { a.resetHardTo(a.confirmResetHash); });

  bindRecoveryLists(app);
}

}  // namespace larkspire::views
