#pragma once

// The Branches tab: the filtered list of local and remote-tracking branches,
// the detail pane of the selected branch, creating, switching, renaming,
// tracking, merging (with a read-only preview), rebasing and deleting
// branches. Every Git call runs through the service in the background.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/branch.h"
#include "model/history.h"
#include "views/framework/dialogs.h"
#include "views/framework/framework_part.h"
#include "views/framework/list_state.h"
#include "views/framework/load.h"
#include "views/framework/menu.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kBranchCreateDialog{"BranchCreate"};
inline constexpr DialogID kBranchRenameDialog{"BranchRename"};
inline constexpr DialogID kMergePreviewDialog{"MergePreview"};

// One drawn row of the branch list: a section header (Header set, Src -1)
// or a branch (a copy of the record and its index in gitBranches).
struct branchListRow {
  std::string Header;
  int Count = 0;
  model::Branch Branch;
  int Src = -1;
  bool header() const { return Src < 0; }
};

// The rows for branches filtered by search: the trimmed, lower-cased search
// as a substring of the lower-cased name; a "Local" then a "Remote" section,
// each with a header only when it has rows. Never sorts.
std::vector<branchListRow> buildBranchRows(const std::vector<model::Branch>& branches,
                                           std::string_view search);

// The branch a list reload selects: the current one, else the first local
// one, else the first; -1 for an empty list.
int defaultBranchSelection(const std::vector<model::Branch>& branches);

// The branch names and stash messages of the lists as one plain line: line
// breaks and other control characters become spaces.
std::string branchLineText(std::string_view text);

// The detail pane's recent commits of a branch and its commit count.
struct branchCommitsPage {
  std::vector<model::CommitInfo> Commits;
  int64_t Total = 0;
};

// What the detail pane's commits and count were read for: a branch at its
// tip in one repository. Both follow from the tip alone, so they are read
// again only when this changes.
struct branchDetailKey {
  std::string RepoID;
  std::string Name;
  bool Remote = false;
  std::string Tip;
  bool operator==(const branchDetailKey&) const = default;
};

struct BranchesState {
  std::vector<branchListRow> gitBranchRows;
  int gitBranchRowSelected = -1;
  std::set<std::string> gitBranchSelection;
  ListState gitBranchList;
  uint64_t gitBranchRowsRevision = 0;  // moves on whenever gitBranchRows is rebuilt
  std::string gitBranchRowsSearch;     // the search gitBranchRows was built for

  // the create and rename dialogs
  std::string gitNewBranchStart;
  bool branchCreateBusy = false;
  bool branchRenameOpen = false;
  bool branchRenameBusy = false;
  std::string branchRenameFrom;
  std::string branchRenameTo;

  // the merge preview
  bool mergePreviewOpen = false;
  bool mergePreviewBusy = false;
  model::MergePreview mergePreview;
  Load<model::MergePreview> mergePreviewLoad;  // a newer preview or Cancel stops the running one

  // the detail pane's recent commits
  std::vector<model::CommitInfo> gitBranchCommits;
  bool gitBranchLoading = false;
  // counting a long branch's commits takes seconds: a newer selection stops it
  Load<branchCommitsPage> gitBranchCommitsLoad;
  // the branch and tip gitBranchCommits and gitBranchTotal are read (or
  // being read) for; none before the pane first asks
  std::optional<branchDetailKey> gitBranchDetailFor;
};

struct BranchesPart : BranchesState, SessionLink {
  // ---- the list (app_branch_list.cpp) ---------------------------------------
  // Loads the branches of the shown repository; the done step keeps the
  // selected branch selected while it is listed (else selects the current
  // one) and rebuilds the rows. The detail is not read here: the pane asks
  // for it while it shows (ensureBranchDetail).
  void reloadBranches();
  // A screen that shows the list is shown: the Branches tab, the History
  // tab (its branch filter) or the branch menu.
  bool branchListShown() const;
  // The list read, or being read, since the refs last moved.
  bool branchesFresh() const;
  // The list for a screen that shows it: read unless it is fresh. A list no
  // shown screen draws waits for one (a moved ref makes it stale).
  void showBranches();
  // Rebuilds gitBranchRows from gitBranches and gitBranchSearch, keeping the
  // selected branch's row selected when it is shown.
  void rebuildBranchRows();
  // The search field changed.
  void setBranchSearch(std::string text);
  // Rebuilds the rows when they are empty or were built for another search.
  void ensureBranchRows();
  // The list's single selection moved to row (a header row changes nothing).
  void selectBranchRow(int row);
  // The list's submit (Enter, double click) on row: switches to a branch row.
  void submitBranchRow(int row);
  // The selected branch, or none.
  const model::Branch* selectedBranch() const;
  // The folder name of another, existing worktree that has name checked out;
  // "" when none.
  std::string worktreeHoldingBranch(std::string_view name) const;
  // The context menu of row (empty for a header row).
  std::vector<MenuItem> branchRowMenu(int row);

  // ---- operations (app_branch_ops.cpp) --------------------------------------
  void openCreateBranchFrom(std::string_view start);
  // Creates (and switches to) the branch typed in the create dialog at
  // gitNewBranchStart, or HEAD.
  void createNewBranch();
  // Creates the branch named in gitNewBranch at HEAD without the dialog (the
  // branch popover's Create); a failure is told in the banner.
  void createBranchAtHead();
  // Creates the branch named in gitNewBranch at start (HEAD when blank) in
  // the shown repository; once it stands, the forms empty and a toast says so.
  void createBranchAt(std::string_view start);
  void cancelCreateBranch();
  void switchBranch(std::string_view name);
  void setUpstreamTo(std::string_view upstream);
  void unsetUpstream();
  void openRenameBranch(std::string_view name);
  void cancelRenameBranch();
  bool canRenameBranch() const;
  void renameBranch();
  std::string mergePreviewTarget() const;
  void previewMerge(std::string_view name);
  void cancelMergePreview();
  void closeMergePreview();
  void mergeFromPreview();
  void mergeBranch(std::string_view name);
  void mergeBranchOptions(std::string_view name, bool noFF, bool squash);
  void rebaseOnto(std::string_view name);
  // Reads the selected branch's recent commits and commit count.
  void loadBranchCommits();
  // The detail pane shows the selected branch: reads its commits and count
  // unless they were read, or are being read, for the branch at its tip.
  // Counting a long history takes a second, so only a shown pane asks.
  void ensureBranchDetail();
  // The selected branch's key, or none.
  std::optional<branchDetailKey> selectedBranchKey() const;

  // ---- the repository switch (app_branch_list.cpp)
  // --------------------------- A repository reset: the list is emptied, a
  // branch list still loading is filed into its repository's memory when it
  // lands, the detail's loads stop.
  void resetBranches();
  // Closes the rename dialog and the merge preview of the repository left:
  // a preview's Merge must never run in another repository.
  void closeBranchOverlays();

  // ---- deletes (app_branch_delete.cpp) --------------------------------------
  std::vector<std::string> selectedLocalBranchesForDelete() const;
  std::vector<std::string> selectedRemoteBranchesForDelete() const;
  // The detail pane's delete: a local branch asks for "delete-branch", a
  // remote-tracking branch for "delete-remote-branch" on its remote.
  void requestDeleteShownBranch();
  void requestDeleteBranch(std::string_view name);
  void requestDeleteRemoteBranch(std::string_view remote, std::string_view branch);
  void requestDeleteRemoteBranches(const std::vector<std::string>& names);
  void requestDeleteBranches(const std::vector<std::string>& names);
  void requestDeleteBranchAndRemote(std::string_view name, std::string_view remote,
                                    std::string_view remoteBranch);
  void deleteBranch(std::string_view name);
  void deleteBranches(const std::vector<std::string>& names);
  void deleteRemoteBranch(std::string_view remote, std::string_view branch);
  void deleteRemoteBranches(const std::vector<std::string>& names);
  void deleteBranchAndRemote(std::string_view name, std::string_view remote,
                             std::string_view remoteBranch);

 private:
  // Puts the busy text of a branch another worktree holds in the banner;
  // true when it did.
  bool refuseHeldBranch(std::string_view name);
};

void registerBranches(BranchesPart& part);

}  // namespace larkspire::views
