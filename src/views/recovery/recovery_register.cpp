#include "locales/catalog_gen.h"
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

namespace L = locales;

// A force push's backup of a remote tip; a deleted branch's pin is worded as
// a branch.
bool isRefSnapshot(const App& a) {
  const auto s = a.selectedSnapshot();
  return s && s->Kind == "ref" && !recoveryIsBranchSnapshot(*s);
}

bool isBranchSnapshot(const App& a) {
  const auto s = a.selectedSnapshot();
  return s && recoveryIsBranchSnapshot(*s);
}

std::string snapshotLabel(const App& a) {
  const auto s = a.selectedSnapshot();
  return s ? recoverySnapshotLabel(*s) : std::string();
}

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(App& app) {
  using C = ConfirmIcon;
  app.confirmRows.add(
      {"restore-snapshot", C::Undo, false,
       [](const App& a) {
         return isRefSnapshot(a) ? L::WorkbenchRecoveryRefRestoreTitle()
                                 : L::WorkbenchRecoveryRestoreTitle();
       },
       [](const App& a) { return L::WorkbenchRecoveryRestoreMessage(snapshotLabel(a)); },
       [](const App& a) {
         if (isBranchSnapshot(a)) return L::WorkbenchRecoveryBranchNote();
         return isRefSnapshot(a) ? L::WorkbenchRecoveryRefRestoreNote()
                                 : L::WorkbenchRecoveryRestoreNote();
       },
       [](const App&) { return L::WorkbenchRecoveryRestore(); }});
  app.confirmRows.add(
      {"delete-snapshot", C::Trash, true,
       [](const App&) { return L::WorkbenchRecoveryDeleteTitle(); },
       [](const App& a) { return L::WorkbenchRecoveryDeleteMessage(snapshotLabel(a)); }, nullptr,
       [](const App&) { return L::WorkbenchRecoveryDelete(); }});
  app.confirmRows.add({"purge-snapshots", C::Trash, true,
                       [](const App&) { return L::WorkbenchRecoveryPurgeTitle(); },
                       [](const App&) { return L::WorkbenchRecoveryPurgeMessage(); }, nullptr,
                       [](const App&) { return L::WorkbenchRecoveryPurge(); }});
  app.confirmRows.add(
      {"reflog-soft-reset", C::Undo, true,
       [](const App&) { return L::WorkbenchReflogResetTitle(); },
       [](const App& a) { return L::WorkbenchReflogResetMessage(a.confirmResetHash); },
       [](const App&) { return L::WorkbenchReflogResetNote(); },
       [](const App&) { return L::WorkbenchReflogResetConfirm(); }});
  app.confirmRows.add(
      {"history-mixed-reset", C::Undo, true,
       [](const App&) { return L::WorkbenchMixedResetTitle(); },
       [](const App& a) { return L::WorkbenchMixedResetMessage(a.confirmResetHash); },
       [](const App&) { return L::WorkbenchMixedResetNote(); },
       [](const App&) { return L::WorkbenchMixedResetConfirm(); }});
  app.confirmRows.add(
      {"history-hard-reset", C::Warning, true,
       [](const App&) { return L::WorkbenchHardResetTitle(); },
       [](const App& a) { return L::WorkbenchHardResetMessage(a.confirmResetHash); },
       [](const App&) { return L::WorkbenchHardResetNote(); },
       [](const App&) { return L::WorkbenchHardResetConfirm(); }});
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

  addConfirmRows(app);
  app.confirmActions.add("restore-snapshot", [](App& a) { a.restoreSnapshot(); });
  app.confirmActions.add("delete-snapshot", [](App& a) { a.deleteSnapshot(); });
  app.confirmActions.add("purge-snapshots", [](App& a) { a.purgeSnapshots(); });
  app.confirmActions.add("reflog-soft-reset", [](App& a) { a.resetSoftTo(a.confirmResetHash); });
  app.confirmActions.add("history-mixed-reset", [](App& a) { a.resetMixedTo(a.confirmResetHash); });
  app.confirmActions.add("history-hard-reset", [](App& a) { a.resetHardTo(a.confirmResetHash); });

  bindRecoveryLists(app);

  // The recovery and reflog screens: their loads stay with their lists.
  app.dialogTable.add(
      DialogID::Reflog, 10, [](const App& a) { return a.reflogOpen; },
      [](App& a) { a.closeReflog(); });
  app.dialogTable.add(
      DialogID::Recovery, 20, [](const App& a) { return a.recoveryOpen; },
      [](App& a) { a.closeRecovery(); });
}

}  // namespace larkspire::views
