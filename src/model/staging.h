#pragma once

// Staging, unstaging and discarding: requests, selections inside a diff and
// the outcome of a batch.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "model/status.h"

namespace larkspire::model {

// How far a batch got: paths handled so far of the whole; called between two
// of its commands, on the thread that runs the batch.
using BatchProgress = std::function<void(size_t done, size_t total)>;

// One stage or unstage action on one file.
struct StageRequest {
  std::string RepoID;
  std::string Path;
  int64_t Hunk = 0;            // index of the hunk in the diff shown; negative for the whole file
  std::vector<int64_t> Lines;  // indexes of the chosen lines of that hunk; only with a hunk
  bool Unstage = false;
  // Fingerprint of the diff the user saw; with a hunk, a changed diff is
  // refused as stale.
  std::string Expected;
  // An unstage of the whole file: the source of its staged rename as the
  // caller's status shows it (empty for none), which leaves the index with
  // it; unknown (none) makes the unstage read the status.
  std::optional<std::string> RenamedFrom;
};

// The status a batch's caller last read: the batch picks its paths from it
// instead of reading the status again.
struct SeenStatus {
  bool Unborn = false;
  std::vector<Change> Changes;  // those of the paths named, at least
};

// A selection inside one file's diff.
struct DiffOp {
  int64_t Hunk = 0;            // index of the hunk
  std::vector<int64_t> Lines;  // chosen line indexes in that hunk; empty for the whole hunk
};

// Values of BatchOutcome::Action.
namespace batch_action {
inline const std::string Stage = "stage";
inline const std::string Unstage = "unstage";
inline const std::string Discard = "discard";
}  // namespace batch_action

// Values of BatchOutcome::SkipReasons.
namespace skip_reason {
inline const std::string Conflict = "conflict";           // unmerged path
inline const std::string Untracked = "untracked";         // unstage of an untracked path
inline const std::string UnstageState = "unstage-state";  // unstage of a path with nothing staged
inline const std::string Nothing = "nothing";             // no change to stage or discard
inline const std::string Markers = "markers";             // the file still holds conflict markers
inline const std::string Missing = "missing";             // neither in the status nor on disk
inline const std::string Changed = "changed";  // changed since the batch saved it: left as it is
}  // namespace skip_reason

// Result of staging, unstaging or discarding many paths at once.
struct BatchOutcome {
  std::string RepoID;
  std::string Action;
  std::vector<std::string> Succeeded;
  std::vector<std::string> Failed;
  std::vector<std::string> Skipped;  // paths passed over
  // Path → failure text (at most 400 characters and "…").
  std::map<std::string, std::string> FailureReasons;
  std::map<std::string, std::string> SkipReasons;  // path → one of skip_reason
  bool Locked = false;                             // a path failed because the index was locked

  // Nothing failed and nothing was skipped.
  bool Complete() const { return Failed.empty() && Skipped.empty(); }
  // The failure text of path; "" when it has none.
  std::string FailureReason(const std::string& path) const;
  // The skip reason of path; "" when it has none.
  std::string SkipReason(const std::string& path) const;
};

// Several hunk and line picks of one file, staged or unstaged as one patch.
struct StagePlanRequest {
  std::string RepoID;
  std::string Path;
  std::vector<DiffOp> Ops;
  bool Unstage = false;
  std::string Expected;  // fingerprint of the diff the user saw
};

// The outcome of a batch and the error that stopped it (set only when the
// batch could not run; the outcome then holds what was decided so far).
struct BatchResult {
  BatchOutcome Outcome;
  base::Err Err;
};

// How a branch is merged into the current one.
struct MergeOptions {
  bool NoFF = false;    // always make a merge commit
  bool Squash = false;  // squash without committing; wins over NoFF
};

}  // namespace larkspire::model
