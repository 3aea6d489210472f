#pragma once

// The status of a working tree and index, and the change map an AI change
// review is built on.

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "model/operation.h"

namespace larkspire::model {

// One path of the status list.
struct Change {
  std::string Path;     // the new name of a rename or copy
  std::string OldPath;  // the source of a rename or copy; empty otherwise
  // Porcelain status letters of the index and work-tree sides ("M", "A",
  // "D", "R", "C", "T", "U", "?", "!"); "." when unchanged.
  std::string Index;
  std::string Worktree;
  bool Staged = false;    // not untracked, and the index letter is neither "." nor empty
  bool Unstaged = false;  // untracked, or the work-tree letter is neither "." nor empty
  bool Untracked = false;
  bool Conflict = false;  // the path is unmerged
  bool Submodule = false;
  // For a staged path, the HEAD and index modes and object ids the status
  // read ("mH mI hH hI"): what its staged numbers depend on, with the paths.
  std::string StagedBlobs;
  // Filled by the statistics pass: staged numbers for a staged path, work-tree
  // numbers otherwise, none for untracked and conflicted paths.
  bool Binary = false;
  bool LFS = false;  // a Git LFS pointer on disk (first 4000 changes only; false when Binary)
  int64_t Additions = 0;
  int64_t Deletions = 0;
  // The letter shown for the row: "U" for a conflict, "?" when untracked, the
  // index letter when staged, else the work-tree letter.
  std::string StatusLetter;
  // Modification time on disk (first 4000 changes only; zero for a folder or
  // a missing file).
  base::Time ModTime;
};

// The working tree and index at one moment. A plain folder carries only
// RepoID and ScannedAt; a bare repository only RepoID, Branch, Head, Bare and
// ScannedAt.
struct Worktree {
  std::string RepoID;
  std::string Branch;    // empty when detached
  std::string Upstream;  // short form ("origin/main"); empty when none
  std::string Head;      // empty when unborn
  int64_t Ahead = 0;     // commits the upstream lacks
  int64_t Behind = 0;    // upstream commits the branch lacks
  bool Detached = false;
  bool Unborn = false;
  bool Bare = false;
  model::Operation Operation;   // its Kind is empty when none is in progress
  std::vector<Change> Changes;  // changed, untracked and conflicted paths, by Path in byte order
  int64_t Staged = 0;           // paths with a staged change (not untracked, not conflicted)
  int64_t Unstaged = 0;   // untracked paths and paths with a work-tree change (not conflicted)
  int64_t Conflicts = 0;  // conflicted paths
  base::Time ScannedAt;
};

// Values of ChangeReview::Risks, in the order they appear.
namespace change_risk {
inline const std::string Binary = "binary";
inline const std::string Secret = "secret";             // the path looks like a credentials file
inline const std::string Generated = "generated";       // the path looks generated
inline const std::string TestMissing = "test-missing";  // a source file whose tests are not changed
inline const std::string Large = "large";               // 400 or more added plus removed lines
}  // namespace change_risk

// One change under an AI change review.
struct ChangeReview {
  std::string Path;
  std::string Dir;  // its folder; "." for the root
  int64_t Additions = 0;
  int64_t Deletions = 0;
  bool Staged = false;
  bool Unstaged = false;
  bool Untracked = false;
  bool Binary = false;
  bool LFS = false;
  bool Submodule = false;
  std::vector<std::string> Risks;  // change_risk marks, in their fixed order
};

// One folder holding changes under review.
struct ChangeDir {
  std::string Path;
  int64_t Files = 0;
  int64_t Additions = 0;
  int64_t Deletions = 0;
  int64_t Risky = 0;  // changes with at least one risk mark
};

// The working tree's changes prepared for an AI change review.
struct ChangeMap {
  std::vector<ChangeReview> Changes;  // in status order
  std::vector<ChangeDir> Dirs;        // sorted by Path
  int64_t Files = 0;
  int64_t Additions = 0;
  int64_t Deletions = 0;
  bool StagedOnly = false;  // only the staged changes are under review
};

// Changes with their statistics filled in, and the error that stopped the
// filling (the list then comes back as it was given).
struct EnrichedChanges {
  std::vector<Change> Changes;
  base::Err Err;
};

}  // namespace larkspire::model
