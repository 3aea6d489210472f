#pragma once

// Records of partial stashes: stashing chosen files, hunks and lines, and
// bringing chosen parts of a stash back.

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "model/snapshot.h"
#include "model/staging.h"

namespace larkspire::model {

// One file of a partial stash or of a partial restore from a stash.
struct StashPathSelection {
  std::string Path;
  bool Whole = false;       // take the whole file
  std::vector<DiffOp> Ops;  // the chosen hunks and lines when not whole
  std::string Expected;     // diff fingerprint the user saw; a changed diff is refused
};

// Stash chosen files, hunks and lines.
struct StashSelectionRequest {
  std::string RepoID;
  std::string Message;  // stash message
  std::vector<StashPathSelection> Paths;
};

// The stash made from a selection.
struct StashSelectionResult {
  std::string Ref;  // the new stash
  std::string Message;
  int64_t Files = 0;      // files stashed
  int64_t Hunks = 0;      // hunks stashed
  int64_t Additions = 0;  // lines stashed
  int64_t Deletions = 0;
  model::Snapshot Snapshot;  // the recovery snapshot taken first
};

// Files, hunks and lines of a stash to bring back.
struct RestoreStashSelectionRequest {
  std::vector<StashPathSelection> Paths;
};

// What a partial restore from a stash did.
struct RestoreStashSelectionResult {
  std::string Ref;        // the stash
  int64_t Files = 0;      // files restored
  int64_t Hunks = 0;      // hunks restored
  int64_t Additions = 0;  // lines restored
  int64_t Deletions = 0;
  std::vector<std::string> Paths;      // files written
  std::vector<std::string> Skipped;    // files passed over
  std::vector<std::string> Conflicts;  // files whose restore met a conflict
  model::Snapshot Snapshot;            // the recovery snapshot taken first
  // Set when the restore failed; the fields above then tell what was done
  // before (and the snapshot that undoes it).
  base::Err Err;
};

}  // namespace larkspire::model
