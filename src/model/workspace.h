#pragma once

// Records of the multi-repository workspace: the per-repository overview,
// recent activity, code search across repositories and bulk fetch or pull.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/time.h"

namespace larkspire::model {

// The overview of one repository of the workspace.
struct WorkspaceRepo {
  std::string Path;        // repository folder
  std::string Name;        // last element of the path
  std::string AvatarSeed;  // text the avatar is drawn from (the folder name)
  std::string Branch;      // current branch
  bool Detached = false;   // detached HEAD
  int64_t Dirty = 0;       // tracked paths with a work-tree change
  int64_t Staged = 0;      // paths with a staged change
  int64_t Untracked = 0;   // untracked paths
  int64_t Ahead = 0;       // against the upstream
  int64_t Behind = 0;
  std::string LastHash;  // the latest commit
  std::string LastSubject;
  std::string LastAuthor;
  base::Time LastAt;
  std::string Operation;  // kind of the operation in progress; empty when none
  int64_t StashCount = 0;
  // Error code when reading the repository failed ("not_found", "io",
  // "git_not_repo", "git_timeout", "cancelled", "git_bare", "internal");
  // empty otherwise.
  std::string Error;
};

// One commit of the workspace's recent activity.
struct WorkspaceActivityCommit {
  std::string RepoPath;  // its repository
  std::string RepoName;
  std::string AvatarSeed;
  std::string Hash;   // full hash
  std::string Short;  // abbreviated hash
  std::string Subject;
  std::string Author;
  base::Time Time;                // commit time
  std::vector<std::string> Refs;  // decorations
};

// A repository whose recent activity could not be read.
struct WorkspaceActivityError {
  std::string Path;  // repository folder
  std::string Name;
  std::string Code;  // error code
};

// A repository that could not be searched.
struct WorkspaceCodeError {
  std::string Path;  // repository folder
  std::string Name;
  std::string Code;  // error code
};

// The recent activity across the workspace.
struct WorkspaceActivity {
  std::vector<WorkspaceActivityCommit> Commits;  // newest first
  std::vector<WorkspaceActivityError> Errors;    // failed repositories
  int64_t Repos = 0;                             // repositories asked
  int64_t Total = 0;                             // commits found before the cap
  bool Truncated = false;                        // the cap was reached
};

// How a code search across the workspace matches.
struct WorkspaceCodeSearchOptions {
  bool Regex = false;  // the query is a regular expression
  bool CaseSensitive = false;
  std::string PathFilter;  // restrict to matching paths
};

// One hit of a code search across the workspace.
struct WorkspaceCodeMatch {
  std::string RepoPath;  // its repository
  std::string RepoName;
  std::string AvatarSeed;
  std::string File;
  int64_t Line = 0;     // from 1
  std::string Preview;  // the matching line, shortened
};

// The result of a code search across the workspace.
struct WorkspaceCodeSearch {
  std::vector<WorkspaceCodeMatch> Matches;
  std::vector<WorkspaceCodeError> Errors;  // failed repositories
  int64_t Repos = 0;                       // repositories searched
  bool Truncated = false;                  // a cap was reached
};

// What a bulk fetch or pull did in one repository.
struct BulkSyncResult {
  std::string Path;
  std::string Name;
  bool OK = false;       // it succeeded
  bool Skipped = false;  // it was passed over
  std::string Reason;    // why it was skipped or stopped; see bulk_sync_reason
  std::string Message;   // short text for the user
  int64_t Ahead = 0;     // against the upstream afterwards
  int64_t Behind = 0;
  std::string Error;  // error code of a failure
};

// Why a bulk fetch or pull passed over or stopped in a repository.
namespace bulk_sync_reason {
inline const std::string Cancelled{"cancelled"};
inline const std::string NonRepo{"non_repo"};
inline const std::string Bare{"bare"};
inline const std::string Detached{"detached"};
inline const std::string Unborn{"unborn"};
inline const std::string Dirty{"dirty"};
inline const std::string NoUpstream{"no_upstream"};
inline const std::string NoRemote{"no_remote"};  // a fetch where no remote is set up
inline const std::string Diverged{"diverged"};
}  // namespace bulk_sync_reason

// The kinds of bulk synchronisation.
namespace bulk_sync_op {
inline const std::string Fetch{"fetch"};
inline const std::string Pull{"pull"};
}  // namespace bulk_sync_op

// The outcome of a bulk fetch or pull over several repositories.
struct BulkSyncReport {
  std::string Op;     // "fetch" or "pull"
  int64_t Total = 0;  // repositories asked
  int64_t OK = 0;     // counts of results
  int64_t Skipped = 0;
  int64_t Failed = 0;
  bool Cancelled = false;                // the run was cancelled
  std::chrono::nanoseconds Duration{0};  // time taken
  std::vector<BulkSyncResult> Results;   // one per repository, in request order
};

// A bulk report and the error that stopped the run; the report holds what
// was done up to then.
struct BulkSyncOutcome {
  BulkSyncReport Report;
  base::Err Err;
};

}  // namespace larkspire::model
