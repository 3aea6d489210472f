// The recovery screen's steps: the list and its filter, the detail of the
// selected snapshot, and restore, delete, purge, export and reveal.

#include <algorithm>
#include <memory>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/recovery/confirms.h"
#include "views/recovery/events.h"
#include "views/recovery/recovery_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The shown repository's ID; empty without one.
std::string recoveryRepoID(const SessionPart& s) {
  // Callers treat the empty result as a reason to do nothing, so no recovery call goes out without
  // a repository.
  return s.gitRepo ? s.gitRepo->ID : std::string();
}

// Whether the window's undo target holds the snapshot with this ID.
bool undoTargetNames(const SessionPart& s, const std::string& id) {
  // The target can hold more than one snapshot, so the latest is compared first and then the
  // earlier ones. A match in either place means the whole target refers to something that is about
  // to disappear or has gone.
  if (s.gitLastSnapshot().ID == id) return true;
  return std::ranges::any_of(s.gitUndoEarlier(),
                             [&id](const model::Snapshot& snap) { return snap.ID == id; });
}

// A saved copy the file manager can show: an absolute path, never a message
// or a commit name.
bool revealable(const model::SnapshotDetail& d) {
  // Both tests are needed: the kind says whether there is a copy at all, and the leading slash
  // keeps relative or descriptive text from reaching the file manager.
  return recoveryHasSavedCopy(d.Kind) && d.SourcePath.starts_with('/');
}

}  // namespace

// Starts from a clean state: no row, no search, no detail and no remembered failure. The selection
// stays at -1 until the load ends, when reloadRecovery picks row 0 if there are rows. Without a
// repository the screen does not open.
void RecoveryPart::openRecovery() {
  if (recoveryRepoID(session()).empty()) return;
  recoveryOpen = true;
  recoverySelected = -1;
  recoverySearch.clear();
  recoveryDetail = {};
  recoveryDetailFailed.clear();
  reloadRecovery();
  session().refresh();
}

// Only hides the screen. The list, selection and detail stay in memory until openRecovery or
// closeRecoveryOverlays resets them.
void RecoveryPart::closeRecovery() {
  recoveryOpen = false;
  session().refresh();
}

// Reads the snapshots in the background and replaces the list when they arrive; until then the old
// list stays. A failed read is reported and leaves list, selection and detail as they were.
void RecoveryPart::reloadRecovery() {
  const std::string repoID = recoveryRepoID(session());
  if (repoID.empty() || !session().services().Recovery()) return;
  auto snapshots = session().services().Recovery();
  recoveryLoad.start(
      session(), "git.snapshots", TaskKind::Quiet, repoID,
      [snapshots, repoID](const base::Context&) { return snapshots->Snapshots(repoID); },
      [this](base::Result<std::vector<model::Snapshot>> got) {
        if (!got) {
          session().reportError(got.error());
          session().refresh();
          return;
        }
        recovery = std::move(*got);
        // Counted up whenever the list is replaced or emptied, here and in closeRecoveryOverlays.
        // Any new code that changes the list should do the same.
        ++recoveryRevision;
        // The selection is a row of the filtered list, not an index into recovery, so it is
        // checked against the filtered count.
        const int shown = static_cast<int>(filteredRecoveryIndexes().size());
        if (shown == 0) {
          recoverySelected = -1;
        } else if (recoverySelected < 0 || recoverySelected >= shown) {
          // A row that still exists is kept, otherwise the first is taken. With row 2 of three
          // deleted, two rows remain, 2 >= 2 holds, and the selection goes to 0.
          recoverySelected = 0;
        }
        // The detail is dropped even when the same snapshot stays selected, because
        // ensureRecoveryDetail returns early for an ID it already holds and would keep showing the
        // earlier read.
        recoveryDetail = {};
        recoveryDetailFailed.clear();
        ensureRecoveryDetail();
        session().refresh();
      });
}

// Maps screen rows to positions in recovery. If the filter leaves {1, 4}, row 1 stands for
// recovery[4].
std::vector<int> RecoveryPart::filteredRecoveryIndexes() const {
  return filterRecoveryIndexes(recovery, recoverySearch);
}

// Returns a copy, so callers can go on using it after a reload has replaced the list. A selection
// of -1 or past the last shown row gives nothing.
std::optional<model::Snapshot> RecoveryPart::selectedSnapshot() const {
  const std::vector<int> shown = filteredRecoveryIndexes();
  if (recoverySelected < 0 || recoverySelected >= static_cast<int>(shown.size())) {
    return std::nullopt;
  }
  return recovery[shown[recoverySelected]];
}

// Hands out the detail only when it belongs to the selected row, since a loaded detail can outlive
// a change of selection. The pointer refers to the member itself and must not be kept across a
// reload.
const model::SnapshotDetail* RecoveryPart::shownRecoveryDetail() const {
  const auto selected = selectedSnapshot();
  // A cleared detail has an empty ID. Testing for that first keeps it from matching a snapshot
  // whose own ID is empty.
  if (!selected || recoveryDetail.ID.empty() || recoveryDetail.ID != selected->ID) return nullptr;
  return &recoveryDetail;
}

// Can be called repeatedly: it starts a read only if the selected snapshot's detail is not loaded,
// has not failed and is not already on its way.
void RecoveryPart::ensureRecoveryDetail() {
  const auto selected = selectedSnapshot();
  const std::string repoID = recoveryRepoID(session());
  if (!selected || repoID.empty() || !session().services().Recovery()) return;
  const std::string id = selected->ID;
  if (recoveryDetail.ID == id || recoveryDetailFailed == id) return;
  // Only a load for the same ID counts. If the selection has moved on, a new load starts and
  // recoveryDetailFor names the new snapshot.
  if (recoveryDetailLoading && recoveryDetailFor == id) return;
  recoveryDetailLoading = true;
  recoveryDetailFor = id;
  auto snapshots = session().services().Recovery();
  recoveryDetailLoad.start(
      session(), "git.snapshot.detail", TaskKind::Quiet, repoID,
      [snapshots, repoID, id](const base::Context&) {
        return snapshots->SnapshotDetail(repoID, id);
      },
      [this, id](base::Result<model::SnapshotDetail> got) {
        recoveryDetailLoading = false;
        recoveryDetailFor.clear();
        if (!got) {
          // Asked again when the selection moves or the list reloads, not
          // at every redraw.
          recoveryDetailFailed = id;
          session().reportError(got.error());
        } else {
          recoveryDetail = std::move(*got);
        }
        session().refresh();
      },
      [this](base::Result<model::SnapshotDetail>) {
        // Another repository is shown, or a newer load took over.
        if (!recoveryDetailLoad.running()) {
          // The flags are shared by successive loads. When a newer one is running they describe
          // that one, and clearing them here would let ensureRecoveryDetail start it a second
          // time.
          recoveryDetailLoading = false;
          recoveryDetailFor.clear();
        }
      });
}

// The row is stored without a range check; selectedSnapshot turns one outside the list into no
// selection.
void RecoveryPart::selectRecoveryRow(int row) {
  if (row == recoverySelected) return;
  recoverySelected = row;
  // Forgetting the failure lets a snapshot whose detail could not be read be tried again when the
  // user comes back to it.
  recoveryDetailFailed.clear();
  ensureRecoveryDetail();
  session().refresh();
}

void RecoveryPart::setRecoverySearch(std::string text) {
  if (text == recoverySearch) return;
  recoverySearch = std::move(text);
  const int shown = static_cast<int>(filteredRecoveryIndexes().size());
  // Keeps the row number where possible, which may now be a different snapshot. Row 5 with three
  // matches becomes row 2, and no matches give -1.
  recoverySelected = std::min(recoverySelected, shown - 1);
  ensureRecoveryDetail();
  session().refresh();
}

// The confirmation carries no ID, so restoreSnapshot reads the selection again when it runs.
void RecoveryPart::requestRestoreSnapshot() {
  if (recoveryBusy || !selectedSnapshot()) return;
  session().requestConfirm(recovery::ConfirmRestoreSnapshot{});
}

// Runs the restore in the background, then brings the undo target, the list and the rest of the
// window in line with the result.
void RecoveryPart::restoreSnapshot() {
  const auto selected = selectedSnapshot();
  const std::string repoID = recoveryRepoID(session());
  if (!selected || recoveryBusy || repoID.empty() || !session().services().Recovery()) return;
  const model::Snapshot snap = *selected;
  // Restore, delete, purge and export share this flag, so one of them runs at a time. Each
  // completion clears it before looking at the error; a path that missed this would block all
  // four.
  recoveryBusy = true;
  auto snapshots = session().services().Recovery();
  // The undo target stays as it is: the restore removes this snapshot, so it
  // could never be undone again through it.
  session().background(
      "git.snapshot.restore", TaskKind::Normal,
      [snapshots, repoID, id = snap.ID](const base::Context& ctx) {
        return snapshots->Restore(ctx, repoID, id);
      },
      [this, snap](const base::Err& err) {
        recoveryBusy = false;
        if (err) {
          session().reportError(err);
          // The banner's reveal shows this snapshot's saved copy.
          session().revealSnapshot(snap);
          // The list is read again after a failure too, so the rows reflect what the attempt left
          // behind.
          reloadRecovery();
          session().refresh();
          return;
        }
        session().clearError();
        if (undoTargetNames(session(), snap.ID)) session().clearUndoTarget();
        session().ShowToast(L::WorkbenchRecoveryRestored(recoverySnapshotLabel(snap)));
        // The old list still holds the restored snapshot until the reload ends, so its detail
        // would go on showing if it were not cleared now.
        recoveryDetail = {};
        reloadRecovery();
        session().events.publish(recovery::SnapshotsRestored{{snap.ID}});
        session().repoWritten(kSnapshotRestored);
        session().refresh();
      });
}

void RecoveryPart::requestDeleteSnapshot() {
  if (recoveryBusy || !selectedSnapshot()) return;
  session().requestConfirm(recovery::ConfirmDeleteSnapshot{});
}

// Checks everything again that requestDeleteSnapshot checked, because selection, busy flag and
// repository can change while the confirmation is open.
void RecoveryPart::deleteSnapshot() {
  const auto selected = selectedSnapshot();
  const std::string repoID = recoveryRepoID(session());
  if (!selected || recoveryBusy || repoID.empty() || !session().services().Recovery()) return;
  recoveryBusy = true;
  auto snapshots = session().services().Recovery();
  // The ID is copied because the completion needs it after the list may have been replaced.
  const std::string id = selected->ID;
  session().background(
      "git.snapshot.delete", TaskKind::Normal,
      [snapshots, repoID, id](const base::Context&) {
        return snapshots->DeleteSnapshot(repoID, id);
      },
      [this, id](const base::Err& err) {
        recoveryBusy = false;
        if (err) {
          session().reportError(err);
          session().refresh();
          return;
        }
        // An undo target whose snapshot is gone can only fail.
        if (undoTargetNames(session(), id)) session().clearUndoTarget();
        session().ShowToast(L::WorkbenchRecoveryDeleted());
        recoveryDetail = {};
        reloadRecovery();
      });
}

// Needs no selected row, since a purge works on the repository's expired snapshots as a whole.
void RecoveryPart::requestPurgeSnapshots() {
  if (recoveryBusy) return;
  session().requestConfirm(recovery::ConfirmPurgeSnapshots{});
}

void RecoveryPart::purgeSnapshots() {
  const std::string repoID = recoveryRepoID(session());
  if (recoveryBusy || repoID.empty() || !session().services().Recovery()) return;
  recoveryBusy = true;
  auto snapshots = session().services().Recovery();
  // The completion receives only an error, so the count travels in a shared value that the worker
  // writes and the completion reads afterwards. On failure it stays 0 and is not shown.
  auto removed = std::make_shared<int64_t>(0);
  session().background(
      "git.snapshots.purge", TaskKind::Normal,
      [snapshots, repoID, removed](const base::Context&) -> base::Err {
        auto n = snapshots->PurgeExpiredSnapshots(repoID);
        if (!n) return n.error();
        *removed = *n;
        return nullptr;
      },
      [this, removed](const base::Err& err) {
        recoveryBusy = false;
        if (err) {
          session().reportError(err);
          session().refresh();
          return;
        }
        session().ShowToast(L::WorkbenchRecoveryPurged(std::to_string(*removed)));
        recoveryDetail = {};
        reloadRecovery();
      });
}

// Works only once the selected row's detail has loaded, because the kind and the suggested file
// name come from it.
void RecoveryPart::exportSnapshot() {
  const auto selected = selectedSnapshot();
  const model::SnapshotDetail* detail = shownRecoveryDetail();
  const std::string repoID = recoveryRepoID(session());
  if (recoveryBusy || !selected || !detail || repoID.empty() || !session().services().Recovery() ||
      !session().host()) {
    return;
  }
  if (!recoveryExportable(*detail)) return;
  // A patch limits the save dialog to the patch extension; other kinds pass an empty filter list.
  const bool patch = detail->Kind == model::snapshot_kind::Patch;
  const std::vector<std::string> filters =
      patch ? std::vector<std::string>{"patch"} : std::vector<std::string>{};
  // There are three outcomes: an error, which is reported, an empty path when the user cancels,
  // and a chosen path.
  auto dest = session().host()->SaveFile(L::WorkbenchRecoveryExportTitle(),
                                         recoveryExportName(*detail), filters);
  if (!dest) {
    session().reportError(dest.error());
    session().refresh();
    return;
  }
  if (dest->empty()) return;  // cancelled
  // Set only after the dialog has returned a path, so a cancelled or failed dialog leaves the
  // other actions available.
  recoveryBusy = true;
  auto snapshots = session().services().Recovery();
  session().background(
      "git.snapshot.export", TaskKind::Normal,
      [snapshots, repoID, id = selected->ID, path = *dest](const base::Context&) {
        return snapshots->ExportSnapshot(repoID, id, path);
      },
      [this](const base::Err& err) {
        recoveryBusy = false;
        if (err) {
          session().reportError(err);
          session().refresh();
          return;
        }
        session().clearError();
        session().ShowToast(L::WorkbenchRecoveryExported());
      });
}

void RecoveryPart::revealSnapshotSource() {
  const model::SnapshotDetail* detail = shownRecoveryDetail();
  if (!detail || !revealable(*detail) || !session().host()) return;
  session().host()->Reveal(detail->SourcePath);
}

// Takes any snapshot, not just the selected one; a failed restore leads here through its banner.
// It uses the loaded detail if that matches and otherwise reads one of its own, leaving the
// screen's detail and selection untouched.
void RecoveryPart::revealSnapshotCopy(const model::Snapshot& snapshot) {
  if (snapshot.ID.empty() || !recoveryHasSavedCopy(snapshot.Kind) || !session().host()) return;
  if (recoveryDetail.ID == snapshot.ID) {
    if (revealable(recoveryDetail)) session().host()->Reveal(recoveryDetail.SourcePath);
    // Returns even if there was nothing to reveal, as the loaded detail has already answered the
    // question.
    return;
  }
  // The snapshot's own repository comes first, as the window may be showing another one by now.
  const std::string repoID = snapshot.RepoID.empty() ? recoveryRepoID(session()) : snapshot.RepoID;
  if (repoID.empty() || !session().services().Recovery()) return;
  auto snapshots = session().services().Recovery();
  auto detail = std::make_shared<model::SnapshotDetail>();
  session().background(
      "git.snapshot.detail", TaskKind::Quiet,
      [snapshots, repoID, id = snapshot.ID, detail](const base::Context&) -> base::Err {
        auto got = snapshots->SnapshotDetail(repoID, id);
        if (!got) return got.error();
        *detail = std::move(*got);
        return nullptr;
      },
      [this, detail](const base::Err& err) {
        if (err) {
          session().reportError(err);
          session().refresh();
          return;
        }
        // The host is tested again because this runs later than the check at the top.
        if (revealable(*detail) && session().host()) session().host()->Reveal(detail->SourcePath);
      });
}

// Resets both screens together. It asks for no redraw, and leaves recoveryBusy alone because the
// completion of a running action clears it.
void RecoveryPart::closeRecoveryOverlays() {
  recoveryOpen = false;
  reflogOpen = false;
  // The loads are cancelled along with the clearing, since a completion that still ran would fill
  // the emptied lists again.
  recoveryLoad.cancel();
  recoveryDetailLoad.cancel();
  gitReflogLoad.cancel();
  recovery.clear();
  ++recoveryRevision;
  recoverySelected = -1;
  recoveryDetail = {};
  // Reset by hand so that ensureRecoveryDetail does not take a cancelled load for one still on its
  // way and skip the snapshot.
  recoveryDetailLoading = false;
  recoveryDetailFor.clear();
  recoveryDetailFailed.clear();
  gitReflog.clear();
  ++gitReflogRevision;
  gitReflogSelected = -1;
}

}  // namespace larkspire::views
