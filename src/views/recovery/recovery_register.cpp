/*
 * Hooks the recovery and reflog screens into the session's tables: error banner, command palette,
 * repository events, requests, confirmations and dialogs. A reset runs in two halves: a request
 * method of the part puts up a confirmation, whose words come from confirmRows, and the entry of
 * the same type in confirmActions then does the work. The entries are lambdas that hold the part
 * and the session by reference and read their state when called, so both must outlive the tables.
 */
#include "locales/catalog_gen.h"
#include "views/recovery/confirms.h"
#include "views/recovery/recovery_part.h"
#include "views/recovery/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

// The list states of both screens read the filtered rows: the selected index
// is a position in the filtered list.
void bindRecoveryLists(RecoveryPart& part) {
  // Each callback filters again, so a position is good only for the filter in force at that
  // moment. If the filter leaves snapshots 0 and 3, position 1 reads recovery[3]. The position is
  // not checked here; callers must stay below Count.
  ListState& snapshots = part.recoveryList;
  snapshots.Selected = &part.recoverySelected;
  snapshots.Chosen = nullptr;
  snapshots.Count = [&part] { return static_cast<int>(part.filteredRecoveryIndexes().size()); };
  snapshots.KeyOf = [&part](int i) { return part.recovery[part.filteredRecoveryIndexes()[i]].ID; };
  snapshots.LabelOf = [&part](int i) {
    return recoverySnapshotLabel(part.recovery[part.filteredRecoveryIndexes()[i]]);
  };

  ListState& reflog = part.gitReflogList;
  reflog.Selected = &part.gitReflogSelected;
  reflog.Chosen = nullptr;
  reflog.Count = [&part] { return static_cast<int>(part.filteredReflogIndexes().size()); };
  // The same commit can stand in the reflog several times, so the hash alone would give equal
  // keys; the selector in front tells those entries apart.
  reflog.KeyOf = [&part](int i) {
    const model::ReflogEntry& e = part.gitReflog[part.filteredReflogIndexes()[i]];
    return e.Selector + ":" + e.Hash;
  };
  reflog.LabelOf = [&part](int i) {
    return part.gitReflog[part.filteredReflogIndexes()[i]].Message;
  };
}

namespace L = locales;

// A force push's backup of a remote tip; a deleted branch's pin is worded as
// a branch.
bool isRefSnapshot(const RecoveryPart& part) {
  // With nothing selected this is false, and the confirmation falls back to the plain restore
  // wording.
  const auto s = part.selectedSnapshot();
  return s && s->Kind == "ref" && !recoveryIsBranchSnapshot(*s);
}

bool isBranchSnapshot(const RecoveryPart& part) {
  const auto s = part.selectedSnapshot();
  return s && recoveryIsBranchSnapshot(*s);
}

// The empty string covers a selection that is gone while a confirmation still asks for its words.
std::string snapshotLabel(const RecoveryPart& part) {
  const auto s = part.selectedSnapshot();
  return s ? recoverySnapshotLabel(*s) : std::string();
}

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(RecoveryPart& part, SessionPart& s) {
  using C = ConfirmIcon;
  // The words are looked up from the current selection when they are asked for, not fixed when the
  // row is added. A branch snapshot keeps the plain restore title and differs in its note, because
  // isRefSnapshot leaves branches out.
  s.confirmRows.add<recovery::ConfirmRestoreSnapshot>(
      {C::Undo, false,
       [&part, &s]() {
         return isRefSnapshot(part) ? L::WorkbenchRecoveryRefRestoreTitle()
                                    : L::WorkbenchRecoveryRestoreTitle();
       },
       [&part]() { return L::WorkbenchRecoveryRestoreMessage(snapshotLabel(part)); },
       [&part, &s]() {
         if (isBranchSnapshot(part)) return L::WorkbenchRecoveryBranchNote();
         return isRefSnapshot(part) ? L::WorkbenchRecoveryRefRestoreNote()
                                    : L::WorkbenchRecoveryRestoreNote();
       },
       []() { return L::WorkbenchRecoveryRestore(); }});
  // The null entry stands where the restore row has its note: this kind has none.
  s.confirmRows.add<recovery::ConfirmDeleteSnapshot>(
      {C::Trash, true, []() { return L::WorkbenchRecoveryDeleteTitle(); },
       [&part]() { return L::WorkbenchRecoveryDeleteMessage(snapshotLabel(part)); }, nullptr,
       []() { return L::WorkbenchRecoveryDelete(); }});
  s.confirmRows.add<recovery::ConfirmPurgeSnapshots>(
      {C::Trash, true, []() { return L::WorkbenchRecoveryPurgeTitle(); },
       []() { return L::WorkbenchRecoveryPurgeMessage(); }, nullptr,
       []() { return L::WorkbenchRecoveryPurge(); }});
  // The message dereferences the pending confirmation without a test, so it may be asked for only
  // while this kind is the one being confirmed. The two history resets below rely on the same
  // rule.
  s.confirmRows.add<recovery::ConfirmReflogSoftReset>(
      {C::Undo, true, []() { return L::WorkbenchReflogResetTitle(); },
       [&s]() {
         return L::WorkbenchReflogResetMessage(
             s.confirming<recovery::ConfirmReflogSoftReset>()->commit);
       },
       []() { return L::WorkbenchReflogResetNote(); },
       []() { return L::WorkbenchReflogResetConfirm(); }});
  s.confirmRows.add<recovery::ConfirmHistoryMixedReset>(
      {C::Undo, true, []() { return L::WorkbenchMixedResetTitle(); },
       [&s]() {
         return L::WorkbenchMixedResetMessage(
             s.confirming<recovery::ConfirmHistoryMixedReset>()->commit);
       },
       []() { return L::WorkbenchMixedResetNote(); },
       []() { return L::WorkbenchMixedResetConfirm(); }});
  s.confirmRows.add<recovery::ConfirmHistoryHardReset>(
      {C::Warning, true, []() { return L::WorkbenchHardResetTitle(); },
       [&s]() {
         return L::WorkbenchHardResetMessage(
             s.confirming<recovery::ConfirmHistoryHardReset>()->commit);
       },
       []() { return L::WorkbenchHardResetNote(); },
       []() { return L::WorkbenchHardResetConfirm(); }});
}

}  // namespace

void registerRecovery(RecoveryPart& part) {
  SessionPart& s = part.session();
  // The banner: a failed snapshot or restore offers the recovery list and,
  // when the snapshot has a saved copy, that copy in the file manager.
  auto snapshotFailed = [&s] {
    return s.errorCode() == "git_snapshot" || s.errorCode() == "git_restore";
  };
  // The error is cleared before the list is asked for, so snapshotFailed no longer holds once the
  // screen opens. The request comes back to this part through the recovery::Open handler below.
  s.bannerRows.add(300, {kRecoveryAction, &locales::WorkbenchRecovery, snapshotFailed, [&s] {
                           s.clearError();
                           s.requests.ask(recovery::Open{});
                         }});
  // Three things must hold: the error is a snapshot or restore failure, the kind keeps a saved
  // copy, and the ID is not empty. snapshotFailed is captured by copy because the local ends with
  // this function.
  s.bannerRows.add(340, {kRevealSnapshotAction, &locales::WorkbenchRevealSnapshot,
                         [&s, snapshotFailed] {
                           const model::Snapshot& shot = s.bannerSnapshot();
                           return snapshotFailed() && recoveryHasSavedCopy(shot.Kind) &&
                                  !shot.ID.empty();
                         },
                         // The saved copy, never the snapshot's message or path
                         // joined to the root.
                         [&part, &s] { part.revealSnapshotCopy(s.bannerSnapshot()); }});
  // The test runs each time the source is called, so the entry is left out while no repository is
  // open.
  s.paletteSources.add(440, [&part, &s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(paletteGroup::Branch, locales::WorkbenchReflog(), PaletteIcon::History,
          [&part] { part.openReflog(); });
  });
  s.paletteSources.add(460, [&part, &s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(paletteGroup::Branch, locales::WorkbenchRecovery(), PaletteIcon::Shield,
          [&part] { part.openRecovery(); });
  });
  // the last recovery snapshot belongs to the repository it was taken in
  s.repoEvents.onClosed([&part, &s] {
    part.closeRecoveryOverlays();
    s.clearUndoTarget();
  });
  s.requests.handle<recovery::Open>([&part](const recovery::Open&) { part.openRecovery(); });
  // A change that leaves the refs alone, or one that comes while the reflog is closed, costs no
  // reload.
  s.repoEvents.onChanged([&part](const model::RepoChange& change) {
    if (change.refs && part.reflogOpen) part.reloadReflog();
  });
  // This only asks for the reset; the branch moves when the confirmation is accepted and
  // confirmActions calls the matching reset method. The switch has no default, so a new mode needs
  // its own case or the request does nothing.
  s.requests.handle<recovery::ResetTo>([&part](const recovery::ResetTo& r) {
    switch (r.mode) {
      case recovery::ResetMode::Soft:
        part.requestSoftReset(r.commit);
        break;
      case recovery::ResetMode::Mixed:
        part.requestMixedReset(r.commit);
        break;
      case recovery::ResetMode::Hard:
        part.requestHardReset(r.commit);
        break;
    }
  });
  s.requests.handle<recovery::RestoreLastSnapshot>(
      [&part](const recovery::RestoreLastSnapshot&) { part.restoreLastSnapshot(); });

  addConfirmRows(part, s);
  // Rows and actions are both keyed by the confirmation's type, so a new kind needs an entry in
  // each table. The snapshot actions pass nothing on and leave the part to find its target, while
  // the resets pass the commit stored in the confirmation, the same one its message named.
  s.confirmActions.add<recovery::ConfirmRestoreSnapshot>(
      [&part](const recovery::ConfirmRestoreSnapshot&) { part.restoreSnapshot(); });
  s.confirmActions.add<recovery::ConfirmDeleteSnapshot>(
      [&part](const recovery::ConfirmDeleteSnapshot&) { part.deleteSnapshot(); });
  s.confirmActions.add<recovery::ConfirmPurgeSnapshots>(
      [&part](const recovery::ConfirmPurgeSnapshots&) { part.purgeSnapshots(); });
  s.confirmActions.add<recovery::ConfirmReflogSoftReset>(
      [&part](const recovery::ConfirmReflogSoftReset& c) { part.resetSoftTo(c.commit); });
  s.confirmActions.add<recovery::ConfirmHistoryMixedReset>(
      [&part](const recovery::ConfirmHistoryMixedReset& c) { part.resetMixedTo(c.commit); });
  s.confirmActions.add<recovery::ConfirmHistoryHardReset>(
      [&part](const recovery::ConfirmHistoryHardReset& c) { part.resetHardTo(c.commit); });

  bindRecoveryLists(part);

  // The recovery and reflog screens: their loads stay with their lists.
  s.dialogTable.add(
      kReflogDialog, 10, [&part]() { return part.reflogOpen; }, [&part]() { part.closeReflog(); });
  // The part's flag is the one record of whether the screen is open. The same dialog ID is used by
  // registerRecoveryModal to supply the widget.
  s.dialogTable.add(
      kRecoveryDialog, 20, [&part]() { return part.recoveryOpen; },
      [&part]() { part.closeRecovery(); });
}

}  // namespace larkspire::views
