#pragma once

// What a window remembers of each repository it has shown or started to
// open, so that switching back shows it at once without opening it again.
// Lives as long as the window; never stored on disk.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/admin.h"
#include "model/branch.h"
#include "model/diff.h"
#include "model/files.h"
#include "model/history.h"
#include "model/remote.h"
#include "model/repo.h"
#include "model/stash.h"
#include "model/status.h"
#include "views/framework/banner_state.h"
#include "views/framework/diff_rows.h"

namespace larkspire::views {

// One remembered repository's workbench. A capture moves the window's lists
// into the record, so the next repository starts with fresh containers.
struct repoSessionMemory {
  bool HasTab = false;  // false in a record the open road made: Tab is ignored
  int Tab = 0;          // 0 Files, 1 Changes, 2 History, 3 Branches, 4 Stashes
  std::string SelectedPath;
  bool Ready = false;    // shown, with no open running
  bool Opening = false;  // its open still runs
  model::Repo Repo;
  BannerState Banner;  // its own error, shown again on return

  // status and change list
  bool StatusWait = false;
  bool StatusStale = false;
  std::optional<model::Worktree> Status;
  int Selected = -1;
  std::string Search;
  std::set<std::string> Collapsed;
  model::Diff Diff;
  bool DiffStaged = false;
  bool DiffIgnoreWS = false;  // the diff was loaded with whitespace changes hidden

  // history and commit detail
  std::vector<model::CommitInfo> History;
  bool HistoryLoaded = false;
  std::string HistoryPath;
  std::string HistoryRef;
  std::string HistoryBranch;
  std::string HistoryBranchLabel;
  std::string HistorySearch;
  bool HistoryHasMore = false;
  bool HistoryReloading = false;
  bool HistoryStale = false;
  bool HistoryAll = false;
  int CommitSelected = -1;
  model::CommitDetail CommitDetail;
  std::vector<commitDetailRow> CommitRows;  // its rows, kept so a return builds none
  bool CommitIgnoreWS = false;

  // branches, stashes, worktrees, remotes
  std::vector<model::Branch> Branches;
  int BranchSelected = -1;
  std::string BranchSearch;
  std::vector<model::CommitInfo> BranchCommits;
  int64_t BranchTotal = 0;
  std::vector<model::Stash> Stashes;
  std::vector<model::CommitFile> StashFiles;  // the selected stash's files
  std::map<std::string, int64_t> StashCounts;
  int StashSelected = -1;
  std::string StashSearch;
  std::vector<model::WorktreeInfo> Worktrees;
  std::vector<model::Remote> Remotes;

  // the Files tab's tree (its rows are rebuilt from these on the way back)
  std::string FilesRepoID;
  int FilesSelected = -1;
  std::string FilesSelectedPath;
  bool FilesSelectedDir = false;
  std::map<std::string, bool> FilesExpanded;
  std::map<std::string, std::vector<model::FileEntry>> FilesChildren;
  std::map<std::string, bool> FilesDirLoading;
  std::unordered_map<std::string, std::string> FilesBadges;
  bool FilesLoading = false;
  bool FilesTreeTruncated = false;
};

// The key of a path in the memory and the tabs: blanks around it removed,
// then symbolic links resolved when it exists (as the repository service
// resolves it), else cleaned lexically; so "/r/", "/r/." and a link to /r
// name one repository.
std::string repoMemoryKey(std::string_view path);

// Whether a record belongs to the repository key names: stored under it, or
// its repository's ID or Root equals it.
bool repoMemoryMatches(const std::string& storedKey, const repoSessionMemory& record,
                       std::string_view key);

}  // namespace larkspire::views
