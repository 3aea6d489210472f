#pragma once

// The checks, merging and statistics that stashing a selection and restoring
// a selection from a stash share: a request names files whole or by hunks and
// lines of their diff; each file ends up once, with its picks merged.

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "git/diff.h"
#include "model/stash_selection.h"

namespace larkspire::service {

// At most this many files per request ...
inline constexpr size_t kStashSelectionMaxPaths = 200;
// ... and this many hunk picks in all, counted as the request lists them.
inline constexpr size_t kStashSelectionMaxOps = 2000;

// Where the shared checks differ between stashing and restoring.
struct stashSelectionRules {
  std::string op;        // Op of every refusal
  bool restore = false;  // a negative line is "invalid hunk"; a second
                         // fingerprint names the path
};

// One file of a request after merging.
struct stashSelectionPath {
  std::string path;
  bool whole = false;
  std::vector<model::DiffOp> ops;  // one per hunk, ascending; lines ascending
  std::string expected;
};

// The files of a request, each once in order of first appearance, with the
// picks of repeated entries merged; a whole entry wins over hunk picks.
// File names are literal: only an empty one or one holding a NUL is refused.
base::Result<std::vector<stashSelectionPath>> normalizeStashSelections(
    const std::vector<model::StashPathSelection>& paths, const stashSelectionRules& rules);

// One pick per hunk in ascending order: a pick without lines takes its hunk
// whole; line picks merge. The checked form refuses negative indexes.
base::Result<std::vector<model::DiffOp>> normalizeStashOps(const std::vector<model::DiffOp>& ops,
                                                           const stashSelectionRules& rules);
std::vector<model::DiffOp> normalizeStashOpsUnchecked(const std::vector<model::DiffOp>& ops);

// What a selection takes of a diff: hunks named that exist, and the added and
// removed lines it covers (indexes beyond a hunk are passed over).
struct stashSelectionStats {
  int64_t hunks = 0;
  int64_t additions = 0;
  int64_t deletions = 0;
};
stashSelectionStats stashSelectionStatsOf(bool whole, const std::vector<model::DiffOp>& ops,
                                          const git::Diff& diff);

// The picks of every change a partial selection leaves behind: per hunk not
// taken whole, its added and removed lines not picked.
std::vector<model::DiffOp> complementStashOps(bool whole, const std::vector<model::DiffOp>& ops,
                                              const git::Diff& diff);

}  // namespace larkspire::service
