// Stashing only a selection of the unstaged changes: whole files, hunks or
// single lines. The selection is staged in a clean index and stashed with
// "stash push --staged"; everything else stays in the work tree. A work-tree
// snapshot is taken first, and any failure after it puts the repository back
// as it was.

#include "service/worktree/stash_selection.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

#include "apperr/error.h"
#include "base/strings.h"
#include "git/index_commands.h"
#include "git/log.h"
#include "git/stash_commands.h"
#include "git/status.h"
#include "service/core/classify.h"
#include "service/core/patch_plan.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"
#include "service/recovery/worktree_snapshot.h"
#include "service/worktree/working_tree.h"

namespace larkspire::service {
namespace {

using apperr::codes::GitStashFailed;
using apperr::codes::Validation;

constexpr const char* kOp = "git.stash.selection";
constexpr const char* kDefaultMessage = "Partial stash";

struct hunkAcc {
  bool whole = false;
  std::set<int64_t> lines;
};

std::vector<model::DiffOp> opsFromAcc(const std::map<int64_t, hunkAcc>& acc) {
  std::vector<model::DiffOp> out;
  for (const auto& [hunk, a] : acc) {
    model::DiffOp op{.Hunk = hunk, .Lines = {}};
    if (!a.whole) op.Lines.assign(a.lines.begin(), a.lines.end());
    out.push_back(std::move(op));
  }
  return out;
}

void accumulate(std::map<int64_t, hunkAcc>& acc, const model::DiffOp& op) {
  hunkAcc& a = acc[op.Hunk];
  if (op.Lines.empty()) {
    a.whole = true;
    a.lines.clear();
  } else if (!a.whole) {
    a.lines.insert(op.Lines.begin(), op.Lines.end());
  }
}

// One file of the plan of a partial stash.
struct selectionPlan {
  std::string path;
  bool whole = false;
  std::string patch;      // the selection, for the index (partial files)
  std::string remainder;  // the changes that stay (partial files; may be empty)
  bool hasLines = false;  // some pick names single lines
};

base::Err stale() {
  return apperr::New(apperr::codes::GitStale, "git.stash.selection.stale",
                     "the diff changed since it was shown");
}

}  // namespace

// ---- shared with the restore from a stash ------------------------------------------

base::Result<std::vector<model::DiffOp>> normalizeStashOps(const std::vector<model::DiffOp>& ops,
                                                           const stashSelectionRules& rules) {
  std::map<int64_t, hunkAcc> acc;
  for (const model::DiffOp& op : ops) {
    if (op.Hunk < 0) return base::Fail(Invalid(rules.op, "invalid hunk"));
    if (std::ranges::any_of(op.Lines, [](int64_t l) { return l < 0; })) {
      return base::Fail(Invalid(rules.op, rules.restore ? "invalid hunk" : "invalid line"));
    }
    accumulate(acc, op);
  }
  return opsFromAcc(acc);
}

std::vector<model::DiffOp> normalizeStashOpsUnchecked(const std::vector<model::DiffOp>& ops) {
  std::map<int64_t, hunkAcc> acc;
  for (const model::DiffOp& op : ops) accumulate(acc, op);
  return opsFromAcc(acc);
}

base::Result<std::vector<stashSelectionPath>> normalizeStashSelections(
    const std::vector<model::StashPathSelection>& paths, const stashSelectionRules& rules) {
  auto invalid = [&](const char* msg) { return base::Fail(Invalid(rules.op, msg)); };
  if (paths.empty()) return invalid("no paths selected");
  if (paths.size() > kStashSelectionMaxPaths) return invalid("too many paths");
  std::vector<stashSelectionPath> out;
  std::unordered_map<std::string, size_t> seen;
  size_t opCount = 0;
  for (const model::StashPathSelection& sel : paths) {
    // Literal: " a" and "a " are files of their own; the name always
    // follows "--" or stands in a patch, so a leading "-" is a name too.
    if (sel.Path.empty() || sel.Path.find('\0') != std::string::npos) {
      return invalid("invalid path");
    }
    if (sel.Whole && !sel.Ops.empty()) return invalid("invalid selection");
    opCount += sel.Ops.size();
    if (opCount > kStashSelectionMaxOps) return invalid("too many hunks");
    std::vector<model::DiffOp> ops = TRY(normalizeStashOps(sel.Ops, rules));
    auto it = seen.find(sel.Path);
    if (it == seen.end()) {
      seen.emplace(sel.Path, out.size());
      out.push_back({sel.Path, sel.Whole, std::move(ops), sel.Expected});
      continue;
    }
    stashSelectionPath& first = out[it->second];
    if (!sel.Expected.empty() && !first.expected.empty() && sel.Expected != first.expected) {
      if (rules.restore) {
        return base::Fail(apperr::New(apperr::codes::GitStale, rules.op,
                                      "the stash changed since it was shown: " + sel.Path));
      }
      return base::Fail(stale());
    }
    if (!sel.Expected.empty()) first.expected = sel.Expected;
    if (sel.Whole) {
      first.whole = true;
      first.ops.clear();
    } else if (!first.whole) {
      first.ops.insert(first.ops.end(), ops.begin(), ops.end());
      first.ops = normalizeStashOpsUnchecked(first.ops);
    }
  }
  for (const stashSelectionPath& p : out) {
    if (!p.whole && p.ops.empty()) return invalid("no hunks selected");
  }
  return out;
}

stashSelectionStats stashSelectionStatsOf(bool whole, const std::vector<model::DiffOp>& ops,
                                          const git::Diff& diff) {
  stashSelectionStats s;
  auto count = [&s](const git::DiffLine& line) {
    if (line.Kind == '+') ++s.additions;
    if (line.Kind == '-') ++s.deletions;
  };
  if (whole) {
    s.hunks = static_cast<int64_t>(diff.Hunks.size());
    for (const git::Hunk& h : diff.Hunks) std::ranges::for_each(h.Lines, count);
    return s;
  }
  for (const model::DiffOp& op : ops) {
    if (op.Hunk < 0 || op.Hunk >= static_cast<int64_t>(diff.Hunks.size())) continue;
    ++s.hunks;
    const auto& lines = diff.Hunks[static_cast<size_t>(op.Hunk)].Lines;
    if (op.Lines.empty()) {
      std::ranges::for_each(lines, count);
      continue;
    }
    for (int64_t i : op.Lines) {
      if (i >= 0 && i < static_cast<int64_t>(lines.size())) count(lines[static_cast<size_t>(i)]);
    }
  }
  return s;
}

std::vector<model::DiffOp> complementStashOps(bool whole, const std::vector<model::DiffOp>& ops,
                                              const git::Diff& diff) {
  if (whole) return {};
  std::map<int64_t, hunkAcc> acc;
  for (const model::DiffOp& op : ops) accumulate(acc, op);
  std::vector<model::DiffOp> out;
  for (size_t h = 0; h < diff.Hunks.size(); ++h) {
    auto picked = acc.find(static_cast<int64_t>(h));
    if (picked != acc.end() && picked->second.whole) continue;
    model::DiffOp rest{.Hunk = static_cast<int64_t>(h), .Lines = {}};
    const auto& lines = diff.Hunks[h].Lines;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].Kind == ' ') continue;
      if (picked != acc.end() && picked->second.lines.contains(static_cast<int64_t>(i))) continue;
      rest.Lines.push_back(static_cast<int64_t>(i));
    }
    if (!rest.Lines.empty()) out.push_back(std::move(rest));
  }
  return out;
}

// ---- the partial stash ---------------------------------------------------------------

base::Err WorkingTree::requireGitVersion(const base::Context& ctx, int major, int minor,
                                         const char* op, std::string_view what) {
  const git::Executable exe = TRY(binary(ctx));
  if (git::VersionAtLeast(exe.Version, major, minor)) return nullptr;
  return apperr::New(
      apperr::codes::GitStashUnsupported, op,
      fmt::format("{} requires Git {}.{} or newer; found {}", what, major, minor, exe.Version));
}

base::Err WorkingTree::requirePartialStashSupport(const base::Context& ctx) {
  return requireGitVersion(ctx, 2, 35, kOp, "partial stash");
}

namespace {

base::Err requireCleanIndex(const base::Context& ctx, const repoState& st) {
  constexpr const char* op = "git.stash.selection.index";
  auto out = st.runner.Output(
      ctx, {"diff", "--cached", "--name-only", "-z", "--no-ext-diff", "--no-color", "--"});
  if (!out) return classify(ctx, op, out.error());
  if (!out->empty()) {
    return apperr::New(apperr::codes::GitStashIndex, op,
                       "the index has staged changes; commit or unstage them first");
  }
  return nullptr;
}

std::optional<size_t> stashCount(const base::Context& ctx, const repoState& st) {
  auto entries = git::Stashes(st.runner, ctx);
  if (!entries) return std::nullopt;
  return entries->size();
}

// Stages each plan: a whole file as it is in the work tree, a partial one by
// its patch.
base::Err stagePlans(const base::Context& ctx, const repoState& st,
                     const std::vector<selectionPlan>& plans) {
  for (const selectionPlan& p : plans) {
    TRY(p.whole ? git::StageFile(st.runner, ctx, p.path)
                : git::ApplyCached(st.runner, ctx, p.patch, false));
  }
  return nullptr;
}

// The way round git's refusal to take single lines out of a work tree whose
// other changes touch them: stage the selection again, make the work-tree
// files hold exactly it, stash that, and put the changes left out back.
base::Err stashSelectionFallback(const base::Context& ctx, const repoState& st,
                                 const std::vector<selectionPlan>& plans,
                                 const std::string& message) {
  TRY(stagePlans(ctx, st, plans));
  for (const selectionPlan& p : plans) {
    // A whole file was staged as it stands: it already equals the index
    // (and a staged deletion has no index copy to write).
    if (p.whole) continue;
    TRY(st.runner.Literal().RunOK(ctx, {"checkout-index", "-f", "--", p.path}));
  }
  TRY(git::CreateStash(st.runner, ctx, message, {.StagedOnly = true}, {}));
  for (const selectionPlan& p : plans) {
    if (!p.remainder.empty()) TRY(git::ApplyWorktree(st.runner, ctx, p.remainder, false));
  }
  return nullptr;
}

}  // namespace

// Puts the repository back as it was before the call: stash entries made
// since are dropped, the paths leave the index, the work tree comes back
// from the snapshot. It runs to the end even when the caller gave up: a
// cancelled request must not leave half a stash behind.
void WorkingTree::rollbackStashSelection(const repoState& st, const std::vector<std::string>& paths,
                                         const std::string& folder,
                                         std::optional<size_t> stashesBefore) {
  const base::Context bg = base::Context::Background();
  if (stashesBefore) {
    while (true) {
      auto now = stashCount(bg, st);
      if (!now || *now <= *stashesBefore) break;
      if (git::DropStash(st.runner, bg, "stash@{0}")) break;
    }
  }
  if (!paths.empty()) {
    std::vector<std::string> args = {"reset", "--quiet", "--"};
    args.insert(args.end(), paths.begin(), paths.end());
    if (auto err = st.runner.Literal().RunOK(bg, args)) {
      logger().Warn("partial stash index rollback failed", "error", err);
    }
  }
  if (!folder.empty()) {
    // Recording where the work tree stands now lets the restore also take
    // away what the failed attempt brought back (a deleted file the stash
    // put back).
    snapshots_->recordAbortSnapshotState(st.repo.Root, folder);
    if (auto err = restoreAbortTree(bg, st.runner, st.repo.Root, folder)) {
      logger().Warn("partial stash worktree rollback failed", "error", err);
    }
  }
}

base::Result<model::StashSelectionResult> WorkingTree::StashSelection(
    const base::Context& ctx, std::string_view id, const model::StashSelectionRequest& req) {
  auto st = TRY(state(id));
  const std::vector<stashSelectionPath> paths =
      TRY(normalizeStashSelections(req.Paths, {.op = kOp, .restore = false}));
  TRY(requirePartialStashSupport(ctx));
  std::string message(base::TrimSpace(req.Message));
  if (message.empty()) message = kDefaultMessage;

  std::lock_guard lock(st->write);
  TRY(requireCleanIndex(ctx, *st));
  auto status = git::ReadStatus(st->runner, ctx);
  if (!status) return base::Fail(classify(ctx, "git.stash.selection.status", status.error()));
  std::unordered_map<std::string_view, const git::FileStatus*> byPath;
  for (const git::FileStatus& f : status->Files) byPath.emplace(f.Path, &f);

  model::StashSelectionResult result;
  std::vector<selectionPlan> plans;
  std::vector<std::string> planned;
  for (const stashSelectionPath& sel : paths) {
    auto found = byPath.find(sel.path);
    if (found == byPath.end()) return base::Fail(Invalid(kOp, "path has no unstaged changes"));
    const git::FileStatus& f = *found->second;
    if (f.Untracked) return base::Fail(Invalid(kOp, "untracked paths need a pathspec stash"));
    if (f.Conflict) {
      return base::Fail(apperr::New(apperr::codes::GitConflict, kOp,
                                    "conflicted paths cannot be stashed by hunk"));
    }
    if (f.Submodule) return base::Fail(Invalid(kOp, "submodule changes cannot be stashed by hunk"));
    if (!f.WorktreeChanged()) return base::Fail(Invalid(kOp, "path has no unstaged changes"));
    const git::Diff diff = TRY(planDiff(ctx, *st, sel.path, false, diffContext()));
    if (!sel.expected.empty() && TRY(diffFingerprint(*st, sel.path, false, diff)) != sel.expected) {
      return base::Fail(stale());
    }
    if (!diff.Binary && !diff.Submodule && diff.Hunks.empty()) {
      return base::Fail(Invalid(kOp, "path has no unstaged changes"));
    }
    const stashSelectionStats stats = stashSelectionStatsOf(sel.whole, sel.ops, diff);
    selectionPlan plan{.path = sel.path, .whole = sel.whole, .patch = {}, .remainder = {}};
    if (!sel.whole) {
      if (stats.additions + stats.deletions == 0) {
        return base::Fail(Invalid(kOp, "selection contains no changed lines"));
      }
      if (diff.Binary) {
        return base::Fail(apperr::New(Validation, "git.stash.selection.binary",
                                      "binary changes cannot be stashed by hunk"));
      }
      if (TRY(worktreeMixed(*st, sel.path))) {
        return base::Fail(apperr::New(apperr::codes::GitMixedEndings, kOp,
                                      "mixed line endings cannot be stashed by hunk"));
      }
      auto patch = planPatch(sel.ops, diff, git::PatchDirection::Forward);
      if (!patch)
        return base::Fail(apperr::Wrap(Validation, "git.stash.selection.patch", patch.error()));
      plan.patch = std::move(*patch);
      plan.hasLines =
          std::ranges::any_of(sel.ops, [](const auto& op) { return !op.Lines.empty(); });
      const std::vector<model::DiffOp> rest = complementStashOps(false, sel.ops, diff);
      if (!rest.empty()) {
        auto remainder = planPatch(rest, diff, git::PatchDirection::Forward);
        if (!remainder) {
          return base::Fail(
              apperr::Wrap(Validation, "git.stash.selection.patch", remainder.error()));
        }
        plan.remainder = std::move(*remainder);
      }
    }
    plans.push_back(std::move(plan));
    planned.push_back(sel.path);
    ++result.Files;
    result.Hunks += stats.hunks;
    result.Additions += stats.additions;
    result.Deletions += stats.deletions;
  }

  const SnapshotStore::WorktreeSnapshot snap = TRY(snapshots_->snapshotWorktreeMode(
      ctx, *st, id, message, model::snapshot_action::StashSelection, planned, false));
  // Every planned path has a work-tree change, so there is always something
  // to save; without a copy nothing may change.
  if (snap.Snapshot.ID.empty()) {
    return base::Fail(
        apperr::New(apperr::codes::GitSnapshot, kOp, "the selection could not be snapshotted"));
  }
  result.Snapshot = snap.Snapshot;
  const std::optional<size_t> before = stashCount(ctx, *st);

  if (auto err = stagePlans(ctx, *st, plans)) {
    rollbackStashSelection(*st, planned, snap.Folder, before);
    return base::Fail(apperr::Wrap(GitStashFailed, "git.stash.selection.apply", err));
  }
  if (auto err = git::CreateStash(st->runner, ctx, message, {.StagedOnly = true}, {})) {
    rollbackStashSelection(*st, planned, snap.Folder, before);
    if (std::ranges::none_of(plans, &selectionPlan::hasLines) || ctx.Err()) {
      return base::Fail(apperr::Wrap(GitStashFailed, "git.stash.selection.push", err));
    }
    // Git cannot take lines out of the work tree when the changes left
    // there touch them: stash the selection from a work tree that holds
    // only it, then put the other changes back.
    if (base::Err fallback = stashSelectionFallback(ctx, *st, plans, message)) {
      rollbackStashSelection(*st, planned, snap.Folder, before);
      return base::Fail(apperr::Wrapf(GitStashFailed, "git.stash.selection.push", err,
                                      "partial-line fallback failed: {}", fallback.what()));
    }
  }
  snapshots_->recordAbortSnapshotState(st->repo.Root, snap.Folder);
  result.Ref = "stash@{0}";
  result.Message = message;
  logger().Info("partial stash created", "files", result.Files, "snapshot", result.Snapshot.ID);
  return result;
}

}  // namespace larkspire::service
