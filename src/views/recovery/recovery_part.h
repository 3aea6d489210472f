#pragma once

// The recovery screen (the snapshots of the open repository with their
// preview, restore, export, reveal, delete and purge) and the reflog screen
// with the soft, mixed and hard resets that the history's menus ask for too.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/history.h"
#include "model/repo_change.h"
#include "model/snapshot.h"
#include "views/framework/banner_rows.h"
#include "views/framework/dialogs.h"
#include "views/framework/list_state.h"
#include "views/framework/load.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kReflogDialog{"Reflog"};
inline constexpr DialogID kRecoveryDialog{"Recovery"};

// This feature's error-banner buttons (views/framework/banner_rows.h).
inline constexpr BannerAction kRecoveryAction{"Recovery"};
inline constexpr BannerAction kRevealSnapshotAction{"RevealSnapshot"};

// What restoring a snapshot may write back, whatever its kind: a branch or
// HEAD, the staging area, files, a stopped operation, a stash.
inline constexpr model::RepoChange kSnapshotRestored{
    .refs = true, .index = true, .worktree = true, .operation = true, .stashes = true};

// ---- display strings and pure helpers (recovery_labels.cpp) -------------------

// The readable name of the action that left a snapshot.
std::string recoveryActionLabel(std::string_view action);
// The readable name of a snapshot kind; an unknown kind is shown unchanged.
std::string recoveryKindLabel(std::string_view kind);
// The name of a snapshot in the list, the preview, the restore toast and the
// confirmations: the service's messages in words, else the trimmed path.
std::string recoverySnapshotLabel(const model::Snapshot& snapshot);
// The kind, the size and the file count of a snapshot, joined with " · "; a
// ref snapshot shows only its kind (a remote tip, or a deleted branch).
std::string recoveryMetaLine(const model::Snapshot& snapshot);
// Whether a ref snapshot pins a deleted branch (not a remote tip).
bool recoveryIsBranchSnapshot(const model::Snapshot& snapshot);
// The usage line over all snapshots of the repository.
std::string recoveryNote(const std::vector<model::Snapshot>& snapshots);
// The file name the export proposes: the last element of the path when it
// names a file (no control characters, not "." or ".."), else "snapshot";
// ".patch" follows for a patch snapshot.
std::string recoveryExportName(const model::Snapshot& snapshot);
// Whether the shown snapshot has one file to export: a file or patch
// snapshot, or a work-tree snapshot of a single file.
bool recoveryExportable(const model::SnapshotDetail& detail);
// The export's proposed name for the shown snapshot: a work-tree snapshot of
// a single file is named after that file.
std::string recoveryExportName(const model::SnapshotDetail& detail);
// Whether the snapshot keeps a saved copy on disk that the file manager can
// show: file, patch and work-tree snapshots.
bool recoveryHasSavedCopy(std::string_view kind);
// Indexes into snapshots that pass the filter text, in list order.
std::vector<int> filterRecoveryIndexes(const std::vector<model::Snapshot>& snapshots,
                                       std::string_view search);
// Indexes into entries that pass the filter text, in list order.
std::vector<int> filterReflogIndexes(const std::vector<model::ReflogEntry>& entries,
                                     std::string_view search);

struct RecoveryState {
  // ---- the recovery screen ---------------------------------------------------
  bool recoveryOpen = false;
  std::vector<model::Snapshot> recovery;  // newest first
  uint64_t recoveryRevision = 0;          // moves on whenever recovery is replaced
  ListState recoveryList;
  int recoverySelected = -1;  // index into the filtered list
  std::string recoverySearch;
  model::SnapshotDetail recoveryDetail;  // the last loaded detail; empty ID for none
  bool recoveryDetailLoading = false;
  std::string recoveryDetailFor;  // the snapshot whose detail is loading
  // The snapshot whose detail failed to load: not asked for again until the
  // selection moves or the list reloads.
  std::string recoveryDetailFailed;
  bool recoveryBusy = false;  // a restore, delete, purge or export runs
  Load<std::vector<model::Snapshot>> recoveryLoad;
  Load<model::SnapshotDetail> recoveryDetailLoad;

  // ---- the reflog screen -----------------------------------------------------
  bool reflogOpen = false;
  std::vector<model::ReflogEntry> gitReflog;  // newest first
  uint64_t gitReflogRevision = 0;             // moves on whenever gitReflog is replaced
  std::string gitReflogSearch;
  ListState gitReflogList;
  int gitReflogSelected = -1;  // index into the filtered list
  Load<std::vector<model::ReflogEntry>> gitReflogLoad;
};

struct RecoveryPart : RecoveryState, SessionLink {
  // The window this part belongs to.

  // ---- the recovery screen (app_recovery_screen.cpp) ------------------------
  void openRecovery();
  void closeRecovery();
  // Loads the snapshot list ("git.snapshots").
  void reloadRecovery();
  std::vector<int> filteredRecoveryIndexes() const;
  std::optional<model::Snapshot> selectedSnapshot() const;
  // Loads the selected snapshot's detail ("git.snapshot.detail") unless it
  // is the loaded one, or its load failed and nothing moved since.
  void ensureRecoveryDetail();
  // The list's cursor moved to row (a position in the filtered list).
  void selectRecoveryRow(int row);
  // The filter changed: the selection is clamped to the passing rows.
  void setRecoverySearch(std::string text);
  // The loaded detail when it is the selected snapshot's; else none.
  const model::SnapshotDetail* shownRecoveryDetail() const;
  void requestRestoreSnapshot();
  void restoreSnapshot();
  void requestDeleteSnapshot();
  void deleteSnapshot();
  void requestPurgeSnapshots();
  void purgeSnapshots();
  void exportSnapshot();
  void revealSnapshotSource();
  // Shows the saved copy of snapshot in the file manager: its detail's
  // source, for file, patch and work-tree snapshots only (the banner's
  // reveal). Loads the detail when the screen does not hold it.
  void revealSnapshotCopy(const model::Snapshot& snapshot);

  // ---- the commit bar's undo (app_undo.cpp) ----------------------------------
  // Restores the undo target, the newest snapshot first and then the older
  // ones of the same action, each in the repository it belongs to. Those that
  // fail stay the target.
  void restoreLastSnapshot();

  // ---- the reflog and resets (app_reflog.cpp) -------------------------------
  void openReflog();
  // Reads the entries again, the filter kept and the newest selected (a
  // reset, from the list or elsewhere, moved HEAD while the list is open).
  void reloadReflog();
  void closeReflog();
  std::vector<int> filteredReflogIndexes() const;
  std::optional<model::ReflogEntry> selectedReflogEntry() const;
  void selectReflogRow(int row);
  void setReflogSearch(std::string text);
  // Ask for the confirmation of a reset to revision (cut to 12 characters).
  void requestSoftReset(const std::string& revision);
  void requestMixedReset(const std::string& revision);
  void requestHardReset(const std::string& revision);
  // The reflog's own soft reset: the entry's abbreviated name, uncut.
  void requestReflogSoftReset(const model::ReflogEntry& entry);
  void copyReflogHash(const model::ReflogEntry& entry);
  void resetSoftTo(const std::string& revision);
  void resetMixedTo(const std::string& revision);
  void resetHardTo(const std::string& revision);

  // A switch of repository closes both screens and forgets their rows.
  void closeRecoveryOverlays();
};

// Registers the recovery and reflog screens' commands, confirmation
// operations and list states.
void registerRecovery(RecoveryPart& part);

}  // namespace larkspire::views
