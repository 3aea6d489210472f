#pragma once

// Staging from the diff viewer, Qt-free and without the window: which hunk or
// line a row of either layout stands for, the chosen rows as a plan of hunks
// and lines, and the folding of batch results. The workbench's operations
// (app_staging.cpp) and the discard and partial-stash features build on them.

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "model/staging.h"
#include "views/framework/diff_rows.h"

namespace larkspire::views {

// One hunk of a partial plan.
struct stageHunkOp {
  int hunk = 0;                // index into Diff.Hunks
  std::vector<int64_t> lines;  // ascending indexes into that hunk's lines; empty: the whole hunk
  friend bool operator==(const stageHunkOp&, const stageHunkOp&) = default;
};

// What one row stands for when staged: its whole hunk (a header row, line
// -1) or one changed line of it. None for a context row or an empty cell.
struct stagePick {
  int hunk = 0;
  int line = -1;
  friend bool operator==(const stagePick&, const stagePick&) = default;
};
std::optional<stagePick> stagePickOf(const diffRowRef& row);
// A split row offers its added (right) line before its removed (left) one,
// so a row pairing the two stages the addition.
std::optional<stagePick> stagePickOf(const splitRow& row);

// The chosen rows as a plan, one entry per touched hunk in ascending order:
// a chosen header takes its hunk whole, whatever lines of it were chosen too.
// Indexes outside the rows are passed over.
std::vector<stageHunkOp> collectStageOps(const diffRowStore& rows, const std::set<int>& chosen);
std::vector<stageHunkOp> collectStageOps(const std::vector<splitRow>& rows,
                                         const std::set<int>& chosen);
std::vector<model::DiffOp> toDiffOps(const std::vector<stageHunkOp>& plan);

// Folds one batch result into an accumulated outcome: the repository and
// action of the first result that names them, the lists appended in order,
// a later reason for a path replacing an earlier one, Locked when either is.
void mergeBatch(model::BatchOutcome& into, const model::BatchOutcome& next);

}  // namespace larkspire::views
