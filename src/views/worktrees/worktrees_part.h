#pragma once

// The Worktrees dialog and its repair dialog: the working trees attached to
// the open repository, filtered; adding one (on a new, an existing or no
// branch, at an optional start point), moving, locking and unlocking,
// pruning, removing one (forced) or several (not forced), opening one in a
// repository tab, and for a worktree whose folder is missing revealing its
// parent folder or repairing its link. The worktrees themselves
// (gitWorktrees) are the session's: other screens read them.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "model/admin.h"
#include "views/framework/dialogs.h"
#include "views/framework/list_state.h"
#include "views/framework/load.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kWorktreesDialog{"Worktrees"};
inline constexpr DialogID kWorktreeRepairDialog{"WorktreeRepair"};

// The lock reason of every lock taken from the dialog.
inline constexpr const char* kWorktreeLockReason = "Larkspire";

// Positions in worktrees of the rows whose path, branch or head contains the
// trimmed, lower-cased query; all rows for a blank one.
std::vector<int> filterWorktrees(const std::vector<model::WorktreeInfo>& worktrees,
                                 std::string_view query);
// The folder holding a worktree's path (a trailing "/" removed first); empty
// when that folder would be empty, "." or "/".
std::string worktreeParentFolder(std::string_view path);
// The row's third line: the branch, else the first 8 characters of the head.
std::string worktreeRefLine(const model::WorktreeInfo& w);

struct WorktreesState {
  bool worktreesOpen = false;
  std::string gitWorktreeSearch;
  std::string gitWorktreePath;    // the add form
  std::string gitWorktreeBranch;  //
  std::string gitWorktreeTarget;  // start point
  bool gitWorktreeNewBranch = false;
  std::string gitWorktreeMovePath;
  bool worktreeRepairOpen = false;
  bool worktreeRepairBusy = false;
  std::string worktreeRepairTarget;  // the missing worktree's recorded path
  std::string worktreeRepairPath;    // its current path
};

struct WorktreesPart : WorktreesState, SessionLink {
  Load<std::vector<model::WorktreeInfo>> gitWorktreesLoad;
  // The list, which a reset of the dialog's state keeps bound; the selected
  // index is a position in the filtered list.
  ListState gitWorktreeList;
  int gitWorktreeSelected = 0;
  std::set<std::string> gitWorktreeSelection;

  void openWorktrees();
  // Opens the dialog prepared for a new worktree detached at hash.
  void openWorktreeAtCommit(const std::string& hash);
  void closeWorktrees();
  // Loads the list ("git.worktrees"); a result for a repository no longer
  // shown goes to that repository's memory.
  void reloadWorktrees();

  std::vector<int> filteredWorktreeIndexes() const;
  // The worktree behind gitWorktreeSelected in the filtered rows, or none.
  const model::WorktreeInfo* selectedWorktree() const;
  // The multi-selected paths, in list order, without the current and stale ones.
  std::vector<std::string> selectedWorktreePaths() const;
  // The filter; the selected row is clamped to the rows it leaves.
  void setWorktreeSearch(std::string text);
  // Selects the current worktree's filtered row, or nothing.
  void selectCurrentWorktree();

  void createWorktree();
  void moveWorktree();
  void toggleWorktreeLock();
  void pruneWorktrees();
  void requestRemoveWorktree();
  void removeWorktree(const std::string& path);
  void requestRemoveWorktrees(const std::vector<std::string>& paths);
  void removeWorktrees(const std::vector<std::string>& paths);
  void openSelectedWorktree();
  void openWorktreeTab(const std::string& path);
  void revealSelectedWorktreeParent();
  void openWorktreeRepair();
  void closeWorktreeRepair();
  void chooseWorktreeRepairPath();
  void repairWorktree();
  // A repository switch: both dialogs closed and every field emptied.
  void resetWorktrees();

 private:
  // Runs one worktree change in the background; when it lands for the
  // repository still shown, reports its error or runs done and reloads.
  void runWorktreeChange(std::string_view op, model::WorktreeRequest req,
                         std::function<void()> done);
};

void registerWorktrees(WorktreesPart& part);

}  // namespace larkspire::views
