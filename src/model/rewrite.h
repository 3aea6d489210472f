#pragma once

// Records of history rewriting: the rewrite journal, range comparisons of a
// rewrite and splitting the HEAD commit.

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/time.h"

namespace larkspire::model {

// Values of Rewrite::Kind.
namespace rewrite_kind {
inline const std::string Amend = "amend";
inline const std::string Rebase = "rebase";
inline const std::string Reword = "reword";
inline const std::string Split = "split";
inline const std::string Squash = "squash";
}  // namespace rewrite_kind

// One history rewrite kept in the rewrite journal.
struct Rewrite {
  int64_t ID = 0;  // record id
  std::string RepoID;
  std::string Kind;      // one of rewrite_kind
  std::string OldBase;   // base commit of the range before the rewrite
  std::string OldTip;    // tip before
  std::string NewBase;   // base after
  std::string NewTip;    // tip after
  base::Time CreatedAt;  // when it happened

  friend bool operator==(const Rewrite&, const Rewrite&) = default;
};

// Values of RangeDiffEntry::Status.
namespace range_diff_status {
inline const std::string Same = "=";
inline const std::string Changed = "!";
inline const std::string OnlyOld = "<";  // only in the old range
inline const std::string OnlyNew = ">";  // only in the new range
}  // namespace range_diff_status

// One row of a range diff.
struct RangeDiffEntry {
  std::string Status;    // one of range_diff_status
  int64_t OldIndex = 0;  // position in the old range, from 1; 0 when absent
  int64_t NewIndex = 0;  // position in the new range, from 1; 0 when absent
  std::string OldHash;   // abbreviated; empty when absent
  std::string NewHash;   // abbreviated; empty when absent
  std::string Subject;   // commit subject
  std::string Raw;       // the row as printed
};

// The comparison of a rewrite's old and new commit ranges.
struct RangeDiff {
  std::string OldRange;
  std::string NewRange;
  std::vector<RangeDiffEntry> Entries;  // one per output row
  std::string Raw;                      // the whole range-diff output
};

// Part of the HEAD commit that goes into one new commit.
struct SplitSelection {
  std::string Path;
  bool Whole = false;                // the whole file
  std::vector<int64_t> HunkIndexes;  // chosen hunks when not whole
};

// One new commit of a split.
struct SplitGroup {
  std::string Message;
  std::vector<SplitSelection> Selections;  // what it takes
};

// How to split the HEAD commit.
struct SplitPlan {
  std::vector<SplitGroup> Groups;  // the new commits in order
};

// A split, finished or not. On failure Err is set and the fields tell how
// far it got: empty before the backup ref existed, else the backup ref, the
// commit and its tree, and the commits made before the rollback.
struct SplitResult {
  std::string BackupRef;             // pins the commit as it was before the split
  std::string Original;              // hash of the commit that was split
  std::string Tree;                  // its tree, which the final new commit has too
  std::vector<std::string> Commits;  // hashes of the new commits in order, the remainder last
  base::Err Err;
};

}  // namespace larkspire::model
