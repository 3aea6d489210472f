#pragma once

// A dry run of a merge: the merge base, how far the two sides have diverged,
// the tree the merge would produce and the paths that would conflict. Git
// computes the tree in its object store only; the work tree, the index and
// every reference stay as they are.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

struct MergePreviewResult {
  std::string TreeOID;                 // tree the merge would produce (40 or 64 hex digits)
  std::vector<std::string> Conflicts;  // conflicting paths in git's order; empty when clean
  std::string Base;                    // the merge base, trimmed
  int64_t Ahead = 0;                   // commits of the right side the left side lacks
  int64_t Behind = 0;                  // commits of the left side the right side lacks

  friend bool operator==(const MergePreviewResult&, const MergePreviewResult&) = default;
};

// Recognised by identity: the installed git cannot write a merge tree (it
// predates "merge-tree --write-tree").
inline const base::Err MergeTreeUnsupported =
    base::New("git merge-tree --write-tree is not supported");
// Recognised by identity: the two revisions have no commit in common.
inline const base::Err UnrelatedHistories = base::New("branches share no common history");

// Previews merging right into left (both trimmed, both required, neither may
// begin with "-", each must name a commit). Cancellation returns the
// context's error.
base::Result<MergePreviewResult> MergePreview(const Runner& runner, const base::Context& ctx,
                                              std::string_view left, std::string_view right);

// ---- Exposed for tests ------------------------------------------------------

struct MergeTree {
  std::string TreeOID;
  std::vector<std::string> Conflicts;
};

// The standard output of "merge-tree --write-tree --name-only -z": the tree id,
// then the conflicting paths up to the empty field that precedes git's
// informational messages.
base::Result<MergeTree> ParseMergeTree(std::string_view out);

// The failure shows a git without "merge-tree --write-tree".
bool mergeTreeUnsupported(const base::Err& err);

// The failure shows two histories without a common commit.
bool unrelatedHistories(const base::Err& err);

}  // namespace larkspire::git
