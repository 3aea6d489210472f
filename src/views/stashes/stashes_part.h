#pragma once

// The Stashes tab: the create form, the filtered stash list with its file
// counts, the stash operations (create, apply, pop, drop one or several)
// and the stash detail with its file list, the stash-to-branch modal and the
// hunk picker that restores single hunks of one file.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/diff.h"
#include "model/history.h"
#include "model/stash.h"
#include "model/stash_selection.h"
#include "views/framework/dialogs.h"
#include "views/framework/list_state.h"
#include "views/framework/load.h"
#include "views/framework/menu.h"
#include "views/session/session_link.h"
#include "views/stashes/confirms.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kStashBranchDialog{"StashBranch"};
inline constexpr DialogID kStashHunksDialog{"StashHunks"};

// ---- pure helpers (stash_rows.cpp)
// -------------------------------------------

// The number n of a trimmed "stash@{n}" (a leading sign accepted); -1 for
// anything else.
int stashRefIndex(std::string_view ref);

// Positions in stashes of the rows whose lower-cased message, or else ref,
// contains the trimmed, lower-cased search text; every row for an empty one.
std::vector<int> filterStashIndexes(const std::vector<model::Stash>& stashes,
                                    std::string_view search);

// The old counts when the list did not change at all (same refs, messages
// and times in the same order), else an empty map.
std::map<std::string, int64_t> reusableStashCounts(const std::vector<model::Stash>& oldList,
                                                   const std::map<std::string, int64_t>& oldCounts,
                                                   const std::vector<model::Stash>& newList);

// The refs a multiple drop acts on, highest stash number first, so that no
// drop renumbers a stash still to be dropped; refs that are no stash
// position are left out.
std::vector<std::string> stashDropOrder(const std::vector<std::string>& refs);

// The list's height in pixels for n rows: 12 + 44 per row, at most 240.
int stashListHeight(int rows);

// Whether a stash file takes a hunk restore: text, neither deleted nor
// renamed, with changed lines.
bool stashFileTakesHunks(const model::CommitFile& file);

// The first changed lines of a hunk the picker previews (at most limit),
// each its kind character and text; context lines are skipped.
std::vector<std::string> stashHunkPreview(const model::Hunk& hunk, size_t limit = 6);

struct StashesState {
  // the list (its rows, gitStashCounts and gitStashSearch are the session's);
  // the selected index is a position in the filtered list
  ListState gitStashList;
  int gitStashSelected = 0;
  std::set<std::string> gitStashSelection;
  std::string gitStashSelectRef;  // the ref the next landed reload selects
  Load<std::vector<model::Stash>> gitStashesLoad;
  // the tooltips' file counts of the refs a landed list has no count for;
  // a reload stops them, as they belong to the list before
  Load<std::map<std::string, int64_t>> gitStashCountsLoad;
  // the create form
  std::string gitStashMessage;
  bool gitStashIncludeUntracked = false;
  bool gitStashStagedOnly = false;
  bool gitStashRestoreIndex = false;

  // the detail's file list
  std::vector<model::CommitFile> gitStashFiles;
  std::vector<bool> gitStashFileChosen;
  uint64_t gitStashFilesRevision = 0;  // moves on whenever gitStashFiles is replaced
  Load<std::vector<model::CommitFile>> gitStashFilesLoad;  // a newer selection stops it
  bool gitStashLoading = false;

  // the hunk picker
  bool stashHunksOpen = false;
  std::string stashHunksRef;
  std::string stashHunksPath;
  model::Diff stashHunksDiff;
  std::vector<bool> stashHunksChosen;
  bool stashHunksLoading = false;
  model::RestoreStashSelectionResult stashRestoreResult;

  // the stash-to-branch modal
  bool stashBranchOpen = false;
  bool stashBranchBusy = false;
  std::string stashBranchName;
};

struct StashesPart : StashesState, SessionLink {
  // ---- the list (app_stashes.cpp)
  // ---------------------------------------------
  std::vector<int> filteredStashIndexes() const;
  // The stash at the selected row of the filtered list.
  std::optional<model::Stash> selectedStashEntry() const;
  // The changes a stash of the form's options would take.
  int stashableCount() const;
  // The queue column's search field on the Stashes tab.
  void setStashSearch(std::string text);
  // The list reports a changed selection (a row of the filtered list).
  void selectStashRow(int row);
  void reloadStashes();
  void loadStashCounts(const std::string& repoID, const std::vector<model::Stash>& list);
  // The selected ref's file count for its tooltip; -1 when none.
  int64_t stashCountOf(const std::string& ref) const;
  // The menu of the worktree row at index of gitWorktrees: open it in a tab,
  // reveal it, remove it; nothing for the current or a stale worktree.
  std::vector<MenuItem> worktreeRowMenu(int index);
  // Whether the worktree row at index opens a tab: neither current nor stale.
  bool worktreeRowOpens(int index) const;
  // A click on the worktree row at index: that worktree in a repository tab.
  void openWorktreeRow(int index);

  // ---- the operations (app_stash_ops.cpp)
  // --------------------------------------
  void createStash();
  void createStashPath(const std::string& path);
  void applyStash(bool pop);
  void requestDropStash();
  void dropStash(const std::string& ref);
  std::vector<std::string> selectedStashRefs() const;
  void requestDropStashes(const std::vector<std::string>& refs);
  void dropStashes(std::vector<std::string> refs);

  // ---- the detail (app_stash_detail.cpp)
  // ---------------------------------------
  void loadStashFiles();
  // The menu of the selected stash's file at row: view this version,
  // restore it whole, and for a file that takes one, the hunk picker.
  std::vector<MenuItem> stashFileMenu(int row);
  // The ticked files' paths in list order.
  std::vector<std::string> chosenStashPaths() const;
  void requestRestoreChosenStashFiles();
  void openStashBranch();
  void closeStashBranch();
  void requestStashBranch();
  // Makes the branch name (trimmed) from the stash ref, once confirmed.
  void createStashBranch(const std::string& ref, const std::string& name);
  void openStashHunks(const std::string& ref, const std::string& path);
  void closeStashHunks();
  void loadStashHunkDiff();
  void requestRestoreStashHunks();
  void runRestoreStashHunks(const stashes::ConfirmRestoreStashHunks& confirmation);
  // A repository reset: the tab's fields back to empty.
  void resetStashes();
};

// Registers the tab's commands and confirmation operations.
void registerStashes(StashesPart& stashes);

}  // namespace larkspire::views
