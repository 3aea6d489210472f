#pragma once

// The workspace page: one view over the open, recent and catalogued
// repositories, read from disk without fetching. Three tabs read the same
// repository set: Overview (local state of each repository, with the bulk
// fetch or pull bar and its result dialog), Activity (their newest commits
// by day) and Code (a search of their tracked files). A jump from a commit
// or a match into another repository waits as a pending target until that
// repository has become the open one.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"
#include "model/workspace.h"
#include "views/framework/dialogs.h"
#include "views/framework/format.h"
#include "views/framework/load.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kWorkspaceBulkResultDialog{"WorkspaceBulkResult"};

// ---- pure helpers (workspace_rows.cpp) -------------------------------------

// How the overview's rows are ordered: 0 Recent (newer last commit first),
// 1 Name, 2 Changes (more changed files first).
using workspaceSortMode = int;

// One count chip of a row: 0 staged, 1 changed, 2 untracked.
struct workspaceCountChip {
  std::string text;
  int kind = 0;
  friend bool operator==(const workspaceCountChip&, const workspaceCountChip&) = default;
};

// The rows in which every word of the query occurs in the lower-cased name,
// path and branch; all rows for a blank query.
std::vector<model::WorkspaceRepo> workspaceFilter(const std::vector<model::WorkspaceRepo>& rows,
                                                  std::string_view query);
// A stably sorted copy of rows.
std::vector<model::WorkspaceRepo> workspaceSortRows(const std::vector<model::WorkspaceRepo>& rows,
                                                    workspaceSortMode mode);
// The staged, changed and untracked chips of a row, those above 0.
std::vector<workspaceCountChip> workspaceCountLabels(const model::WorkspaceRepo& row);
// The label of an operation in progress; empty for any other kind.
std::string workspaceOperationLabel(std::string_view kind);
// The message of one repository's error code; empty for a blank code.
std::string workspaceErrorText(std::string_view code);
// The paths joined with NUL characters: what a load was made for.
std::string workspacePathsKey(const std::vector<std::string>& paths);
// A load that finished at at for the set key is stale at now when it is
// older than 300 s or the set is now currentKey; never before a first load.
bool workspaceStaleRule(const base::Time& at, const std::string& key, const std::string& currentKey,
                        const base::Time& now);

// A pending jump made at at is dropped at now when older than 30 s.
bool workspaceJumpExpired(const base::Time& at, const base::Time& now);
// The file of a code match as a path relative to the open repository's
// folder root: the match's file is relative to the folder that was searched,
// which is root or a folder inside it. None when folder is neither (paths
// compare byte for byte after cleaning).
std::optional<std::string> workspaceFileUnder(std::string_view root, std::string_view folder,
                                              std::string_view file);

// Activity: the ref chips of a commit (at most two, never "HEAD").
std::vector<std::string> workspaceActivityRefChips(const std::vector<std::string>& refs);
// One line per unreadable repository: its name, ": " and its error text.
std::string workspaceActivityFailedTip(const std::vector<model::WorkspaceActivityError>& errors);
// "Today", "Yesterday", the local date "YYYY-MM-DD", or "—" for the zero time.
std::string workspaceActivityDayLabel(const base::Time& t, const base::Time& now,
                                      ZoneFunc zone = localZone);
struct workspaceActivityDay {
  std::string Label;
  std::vector<model::WorkspaceActivityCommit> Commits;
};
std::vector<workspaceActivityDay> workspaceActivityDays(
    const std::vector<model::WorkspaceActivityCommit>& commits, const base::Time& now,
    ZoneFunc zone = localZone);

// Code: the matches grouped by repository, then by file (neighbours only).
struct workspaceCodeFileGroup {
  std::string File;
  std::vector<model::WorkspaceCodeMatch> Matches;
};
struct workspaceCodeRepoGroup {
  std::string Path;
  std::string Name;
  std::string AvatarSeed;
  std::vector<workspaceCodeFileGroup> Files;
  size_t matchCount() const;
};
std::vector<workspaceCodeRepoGroup> workspaceCodeGroups(
    const std::vector<model::WorkspaceCodeMatch>& matches);
// The trimmed query has at least 2 characters: a search may start.
bool workspaceCodeQueryReady(std::string_view query);
std::string workspaceCodeFailedTip(const std::vector<model::WorkspaceCodeError>& errors);

// Bulk sync texts.
std::string workspaceBulkProgressLabel(std::string_view op, int64_t n);
std::string workspaceBulkOpLabel(std::string_view op);
std::string workspaceBulkSummary(const model::BulkSyncReport& report);
std::string workspaceBulkReasonText(std::string_view reason);
std::string workspaceBulkRowDetail(const model::BulkSyncResult& result);
// A result's Git message as shown and copied: credentials of URLs masked,
// the first line, at most 200 bytes cut at a character boundary.
std::string workspaceBulkMessage(std::string_view message);
// A result's message as shown (through kit::shownText) and copied: Git's
// message of a failure by workspaceBulkMessage; a skip's note, which names
// every entry in the way, whole and as it is, credentials masked.
std::string workspaceBulkResultMessage(const model::BulkSyncResult& result);
// The text Copy summary puts on the clipboard.
std::string workspaceBulkSummaryText(const model::BulkSyncReport& report);
// The results split into Succeeded, Skipped and Failed, keeping their order.
struct workspaceBulkGroups {
  std::vector<model::BulkSyncResult> ok, skipped, failed;
};
workspaceBulkGroups workspaceBulkSplit(const model::BulkSyncReport& report);

// ---- state -------------------------------------------------------------------

// A commit to show once its repository has become the open one.
struct workspaceActivityTarget {
  std::string Path;
  std::string Hash;
  base::Time At;
};

// A match to open once its repository has become the open one. Folder is the
// folder that was searched (a match's File is relative to it).
struct workspaceCodeTarget {
  std::string Path;
  std::string File;
  int64_t Line = 0;
  base::Time At;
};

struct WorkspaceState {
  int workspaceTab = 0;  // 0 Overview, 1 Activity, 2 Code
  // The page's loads, stopped when the window leaves "/workspace".
  CancelFunc workspaceCancel;
  CancelFunc workspaceActivityCancel;
  CancelFunc workspaceCodeCancel;

  // overview
  std::vector<model::WorkspaceRepo> workspaceRows;  // in load order
  // The overview's read. Its running state is the page's busy state, so no
  // flag can outlive a read that was stopped or replaced.
  Load<std::vector<model::WorkspaceRepo>> workspaceOverviewLoad;
  bool workspaceLoaded = false;
  std::string workspaceErr;
  base::Time workspaceAt;
  std::string workspaceQuery;
  workspaceSortMode workspaceSort = 0;
  std::string workspacePathsKey;

  // activity
  model::WorkspaceActivity workspaceActivity;
  // The activity read: a newer one (each edit of the query) replaces it.
  Load<model::WorkspaceActivity> workspaceActivityLoad;
  bool workspaceActivityLoaded = false;
  std::string workspaceActivityErr;
  base::Time workspaceActivityAt;
  std::string workspaceActivityQuery;
  std::string workspaceActivityPathsKey;
  std::optional<workspaceActivityTarget> pendingActivityCommit;

  // code
  std::string workspaceCodeQuery;
  std::string workspaceCodePath;
  bool workspaceCodeRegex = false;
  bool workspaceCodeCase = false;
  model::WorkspaceCodeSearch workspaceCode;
  // The code search: a newer search replaces it.
  Load<model::WorkspaceCodeSearch> workspaceCodeLoad;
  bool workspaceCodeSearched = false;
  std::string workspaceCodeErr;
  std::optional<workspaceCodeTarget> pendingCodeMatch;

  // bulk sync
  std::optional<std::map<std::string, bool>> bulkSyncSelected;
  // The run; its Cancel interrupts it, and the run still reports what it did.
  Load<model::BulkSyncOutcome> bulkSyncLoad;
  std::string bulkSyncOp;
  // The repositories of the run going on. They are the page's, not the
  // shown repository's: a switch keeps them.
  std::vector<std::string> bulkSyncPending;
  std::optional<model::BulkSyncReport> bulkSyncReport;
  bool bulkSyncOpen = false;

  // The clock of the staleness rule and the jumps; tests put a fake one in.
  std::function<base::Time()> workspaceNow = [] { return base::Time::Now(); };
};

struct WorkspacePart : WorkspaceState, SessionLink {
  // page and tabs (app_workspace.cpp)
  void openWorkspace();
  void onWorkspaceTabChange(int tab);
  // What a draw of the page starts: the catalogue check and the first load
  // of the shown tab.
  void prepareWorkspacePage();
  std::vector<std::string> workspaceCatalogPaths() const;
  void openWorkspaceRepo(const std::string& path);

  // overview
  // Reads the overview; a read still running is replaced, since what it read
  // (before a bulk run, for another set) is no longer what the page shows.
  void loadWorkspaceOverview();
  bool workspaceLoading() const { return workspaceOverviewLoad.running(); }
  void refreshWorkspaceOverview();
  bool workspaceIsStale() const;
  std::vector<model::WorkspaceRepo> workspaceVisibleRows() const;
  void setWorkspaceSort(workspaceSortMode mode);
  void setWorkspaceQuery(std::string query);

  // activity (app_workspace_activity.cpp)
  // Reads the activity; a read still running is replaced, since it was made
  // for another query or set.
  void loadWorkspaceActivity();
  bool workspaceActivityLoading() const { return workspaceActivityLoad.running(); }
  void refreshWorkspaceActivity();
  void clearWorkspaceActivityQuery();
  void setWorkspaceActivityQuery(std::string query);
  bool workspaceActivityIsStale() const;
  void openWorkspaceActivityCommit(const model::WorkspaceActivityCommit& commit);
  void applyPendingActivityCommit(const std::string& path);

  // code (app_workspace_code.cpp)
  void startWorkspaceCodeSearch();
  bool workspaceCodeLoading() const { return workspaceCodeLoad.running(); }
  void openWorkspaceCodeMatch(const model::WorkspaceCodeMatch& match);
  void applyPendingCodeMatch(const std::string& path);
  // Opening path failed: its pending jumps are dropped.
  void dropWorkspaceJumps(const std::string& path);

  // bulk sync (app_workspace_bulk.cpp)
  bool bulkSyncBusy() const { return bulkSyncLoad.running(); }
  bool bulkSelected(const std::string& path) const;
  void setBulkSelected(const std::string& path, bool on);
  // Select all over the visible rows.
  bool workspaceBulkAllTicked(const std::vector<model::WorkspaceRepo>& visible) const;
  void setWorkspaceBulkAll(const std::vector<model::WorkspaceRepo>& visible, bool on);
  // Ticked rows of the last load, visible or not.
  int64_t workspaceBulkCount() const;
  void startWorkspaceBulk(const std::string& op);
  void runWorkspaceBulk(const std::string& op, std::vector<std::string> paths);
  void cancelWorkspaceBulk();
  void closeWorkspaceBulkResult();
  void copyWorkspaceBulkSummary();
};

// Registers the bulk pull confirmation and result dialog, and leaves the
// page for the workbench whenever a repository is shown.
void registerWorkspace(WorkspacePart& part);

}  // namespace larkspire::views
