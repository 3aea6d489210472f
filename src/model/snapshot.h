#pragma once

// Records of the recovery features: snapshots taken before a destructive
// action and the journal of a multi-file discard.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "model/staging.h"

namespace larkspire::model {

// Values of Snapshot::Kind: what a snapshot stores.
namespace snapshot_kind {
inline const std::string File = "file";    // a file's content
inline const std::string Patch = "patch";  // a patch of changes
// the state before an abort or a hard reset, or the index before a mixed reset
inline const std::string Abort = "abort";
inline const std::string Stash = "stash";  // a dropped stash
// a backup ref pinning a remote tip before a force push, or a branch's tip
// before a forced delete
inline const std::string Ref = "ref";
}  // namespace snapshot_kind

// Values of Snapshot::Action: the action a snapshot guards.
namespace snapshot_action {
inline const std::string DiscardFile = "discard-file";
inline const std::string DiscardHunk = "discard-hunk";
inline const std::string DiscardLines = "discard-lines";
inline const std::string DiscardBatch = "discard-batch";
inline const std::string ResetHard = "reset-hard";
inline const std::string ResetMixed = "reset-mixed";
inline const std::string Abort = "abort";
inline const std::string StashDrop = "stash-drop";
inline const std::string ForcePush = "force-push";
inline const std::string BranchDelete = "branch-delete";
inline const std::string Discard = "discard";
inline const std::string StashSelection = "stash-selection";
inline const std::string RestoreStashSelection = "restore-stash-selection";
inline const std::string RestoreStashFiles = "restore-stash-files";
inline const std::string RestoreStashFile = "restore-stash-file";
inline const std::string RestoreCommitFile = "restore-commit-file";
inline const std::string CleanUntracked = "clean untracked";
inline const std::string WorktreeRemove = "worktree-remove";
inline const std::string SubmoduleRemove = "submodule-remove";
inline const std::string ResolveConflict = "resolve-conflict";
inline const std::string ExportOverwrite = "export-overwrite";
// untracked or ignored files a pull replaced with incoming ones
inline const std::string Pull = "pull";
}  // namespace snapshot_action

// One recovery snapshot, written outside the repository before a destructive
// action.
struct Snapshot {
  std::string ID;  // decimal Unix-nanosecond creation time; unique per snapshot
  std::string RepoID;
  // The file it saves, or a description of a multi-file action (such as the
  // message of a batch discard).
  std::string Path;
  std::string Kind;  // one of snapshot_kind
  // One of snapshot_action. A snapshot stored without one reads as "abort"
  // for kind "abort", "stash-drop" for kind "stash" and "discard" otherwise.
  std::string Action;
  int64_t Bytes = 0;  // size of the stored data
  int64_t Files = 0;  // files it covers; 1 when not recorded, except for kind "stash"
  base::Time CreatedAt;
};

// One snapshot with its content preview.
struct SnapshotDetail : Snapshot {
  // The saved text of a "file" snapshot or the patch of a "patch" snapshot
  // (at most 262,144 bytes); the description of a "stash" snapshot.
  std::string Preview;
  bool Binary = false;             // the saved file content is not text
  bool Truncated = false;          // Preview was cut at 262,144 bytes
  std::vector<std::string> Paths;  // paths an "abort" snapshot holds (at most 200)
  std::string SourcePath;          // path recorded with the snapshot (all kinds but "stash")
  std::string Remote;              // remote of a "ref" snapshot
  std::string Branch;              // remote branch of a "ref" snapshot
  std::string OldOID;              // remote tip before the force push
  std::string NewOID;              // tip that was pushed
};

// Values of BatchJournal::Status: the state of one path.
namespace batch_status {
inline const std::string Pending = "pending";
inline const std::string Succeeded = "succeeded";
inline const std::string Failed = "failed";
inline const std::string Skipped = "skipped";  // changed since the snapshot: left as it is
}  // namespace batch_status

// The journal of a multi-file discard: written before the first path is
// touched and updated after each one, so an interrupted batch can be reported
// after a crash.
struct BatchJournal {
  std::string ID;  // decimal Unix-nanosecond creation time
  std::string RepoID;
  std::vector<std::string> Paths;             // the paths of the batch, in order
  std::map<std::string, std::string> Status;  // path → one of batch_status
  base::Time CreatedAt;
  base::Time UpdatedAt;  // time of the last update

  // Number of paths already handled: entries of Status that are not
  // "pending". Paths missing from Status are not counted.
  int64_t Done() const;

  friend bool operator==(const BatchJournal&, const BatchJournal&) = default;
};

// A discard of whole files: the outcome per path, the one snapshot taken
// before it (none when nothing needed discarding or the batch stopped with an
// error) and the error that stopped it.
struct BatchDiscardResult {
  BatchOutcome Outcome;
  std::vector<Snapshot> Snapshots;
  base::Err Err;
};

// What cleaning untracked files did: the snapshot of the files (also when
// the clean then failed) and how many were removed.
struct CleanResult {
  model::Snapshot Snapshot;
  int64_t Removed = 0;
  base::Err Err;
};

// The journal left by a batch discard that did not finish, if any.
struct PendingJournal {
  BatchJournal Journal;
  bool Found = false;
};

}  // namespace larkspire::model
