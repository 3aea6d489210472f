/*
 * Turns the rows selected in a diff into a plan of hunks and lines, and folds batch results
 * together. Both layouts share one template, which asks the stagePickOf overload for its row type
 * what each row stands for and groups the answers by hunk. The functions hold no state between
 * calls.
 */
#include "views/workbench/staging.h"

#include <map>

namespace larkspire::views {
namespace {

bool changed(const model::DiffLine& line) {
  return line.Kind == '+' || line.Kind == '-';
}

// The lines chosen in one hunk while a plan is collected.
struct acc {
  bool whole = false;
  std::set<int64_t> lines;
};

template <class Rows>
std::vector<stageHunkOp> collect(const Rows& rows, const std::set<int>& chosen) {
  // The map orders the hunks and the set inside acc orders and dedupes the lines, so the plan
  // comes out ascending whatever the row order.
  std::map<int, acc> hunks;
  for (int i : chosen) {
    if (i < 0 || static_cast<size_t>(i) >= rows.size()) continue;
    const std::optional<stagePick> pick = stagePickOf(rows[static_cast<size_t>(i)]);
    if (!pick) continue;
    acc& a = hunks[pick->hunk];
    if (pick->line < 0) {
      a.whole = true;
    } else {
      a.lines.insert(pick->line);
    }
  }
  std::vector<stageHunkOp> plan;
  for (auto& [hunk, a] : hunks) {
    stageHunkOp op{hunk, {}};
    if (!a.whole) op.lines.assign(a.lines.begin(), a.lines.end());
    plan.push_back(std::move(op));
  }
  return plan;
}

}  // namespace

std::optional<stagePick> stagePickOf(const diffRowRef& row) {
  if (row.header()) return stagePick{row.Index, -1};
  if (row.Kind == '+' || row.Kind == '-') return stagePick{row.Index, row.LineIndex};
  return std::nullopt;
}

std::optional<stagePick> stagePickOf(const splitRow& row) {
  if (row.header()) return stagePick{row.Index, -1};
  // A negative index marks an empty cell, so it is tested before the cell's line is read.
  if (row.RightIndex >= 0 && changed(row.Right)) return stagePick{row.Index, row.RightIndex};
  if (row.LeftIndex >= 0 && changed(row.Left)) return stagePick{row.Index, row.LeftIndex};
  return std::nullopt;
}

std::vector<stageHunkOp> collectStageOps(const diffRowStore& rows, const std::set<int>& chosen) {
  return collect(rows, chosen);
}

std::vector<stageHunkOp> collectStageOps(const std::vector<splitRow>& rows,
                                         const std::set<int>& chosen) {
  return collect(rows, chosen);
}

std::vector<model::DiffOp> toDiffOps(const std::vector<stageHunkOp>& plan) {
  std::vector<model::DiffOp> ops;
  ops.reserve(plan.size());
  for (const stageHunkOp& op : plan) ops.push_back({op.hunk, op.lines});
  return ops;
}

// Nothing is reconciled between results: a path that failed earlier and succeeds in next stays in
// both lists and keeps its reason.
void mergeBatch(model::BatchOutcome& into, const model::BatchOutcome& next) {
  if (into.RepoID.empty()) into.RepoID = next.RepoID;
  if (into.Action.empty()) into.Action = next.Action;
  into.Locked = into.Locked || next.Locked;
  auto append = [](std::vector<std::string>& to, const std::vector<std::string>& from) {
    to.insert(to.end(), from.begin(), from.end());
  };
  append(into.Succeeded, next.Succeeded);
  append(into.Failed, next.Failed);
  append(into.Skipped, next.Skipped);
  for (const auto& [path, reason] : next.FailureReasons) into.FailureReasons[path] = reason;
  for (const auto& [path, reason] : next.SkipReasons) into.SkipReasons[path] = reason;
}

}  // namespace larkspire::views
