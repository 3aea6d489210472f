// Writing content from a stash, or from any commit, back into the work tree
// without touching the index or the stash list: the diff of one path of a
// stash, chosen hunks and files of a stash, whole files of a stash, and one
// file of a commit. Whatever a restore overwrites is saved first.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>

#include "apperr/error.h"
#include "base/rooted.h"
#include "base/strings.h"
#include "git/args.h"
#include "git/index_commands.h"
#include "git/stash_commands.h"
#include "service/core/classify.h"
#include "service/core/conflict_guard.h"
#include "service/core/digest.h"
#include "service/core/patch_plan.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"
#include "service/recovery/worktree_fs.h"
#include "service/worktree/diff.h"
#include "service/worktree/stash_selection.h"
#include "service/worktree/working_tree.h"

namespace larkspire::service {
namespace {

using apperr::codes::GitStale;
using apperr::codes::GitStashFailed;
using apperr::codes::Validation;

constexpr const char* kSelectionOp = "git.stash.restore-selection";
constexpr const char* kPathsOp = "git.stash.restore-paths";
constexpr const char* kDiffOp = "git.stash.diff";

// A stash reference or revision from a caller, trimmed; git would read one
// beginning with "-" as an option.
base::Result<std::string> revisionArg(std::string_view rev, const char* op, const char* msg) {
  const std::string_view trimmed = base::TrimSpace(rev);
  if (trimmed.empty() || OptionLike(trimmed)) return base::Fail(Invalid(op, msg));
  return std::string(trimmed);
}

// File names are literal; only an empty one or one holding a NUL is refused
// (the name always follows "--").
bool badPath(std::string_view path) {
  return path.empty() || path.find('\0') != std::string_view::npos;
}

// The path a restore writes, confined to the work tree: a plain path below
// the root (no "..", no Git folder) whose folders are reached without
// passing a symbolic link. Git would replace a linked folder on the way by a
// real one, losing the link unsaved, and a link leading out would take the
// write out of the tree.
base::Err confineWrite(const repoState& st, const std::string& rel) {
  TRY(worktreePath(st, rel));
  if (auto elems = relativeElements(rel); !elems) {
    return apperr::Wrapf(Validation, "git.path", elems.error(), "path escapes the repository");
  }
  auto parent = openWorktreeParent(st.repo.Root, rel, false);
  if (!parent) {
    return apperr::Wrapf(Validation, "git.path", parent.error(),
                         "path leads through a symbolic link or out of the repository");
  }
  return nullptr;
}

// What stands at a confined path: nothing, a regular file, a link, or
// something else (a folder, a special file).
enum class entryKind { Absent, Regular, Link, Other };
entryKind entryAt(const repoState& st, const std::string& rel) {
  auto parent = openWorktreeParent(st.repo.Root, rel, false);
  if (!parent || !parent->dir.valid()) return entryKind::Absent;
  struct stat sb;
  if (::fstatat(parent->dir.get(), parent->name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0) {
    return entryKind::Absent;
  }
  if (S_ISREG(sb.st_mode)) return entryKind::Regular;
  if (S_ISLNK(sb.st_mode)) return entryKind::Link;
  return entryKind::Other;
}

// "<rev>:<path>" and "<rev>^3:<path>" as one argument each.
std::string objectSpec(std::string_view rev, std::string_view path) {
  return std::string(rev) + ":" + std::string(path);
}

bool hasObject(const base::Context& ctx, const repoState& st, const std::string& spec) {
  return !st.runner.RunOK(ctx, {"cat-file", "-e", spec});
}

// Whether the stash keeps untracked files and they hold the path.
bool untrackedPartHolds(const base::Context& ctx, const repoState& st, std::string_view stash,
                        std::string_view path) {
  const std::string untracked = std::string(stash) + "^3";
  if (st.runner.RunOK(ctx, {"rev-parse", "--verify", "--quiet", "--end-of-options", untracked})) {
    return false;
  }
  return hasObject(ctx, st, objectSpec(untracked, path));
}

// Where a whole file of a stash comes from: the stash commit when it holds
// the path, else its untracked part when that does, else the stash (git then
// reports the missing path).
std::string stashSource(const base::Context& ctx, const repoState& st, const std::string& ref,
                        const std::string& path) {
  if (hasObject(ctx, st, objectSpec(ref, path))) return ref;
  if (untrackedPartHolds(ctx, st, ref, path)) return ref + "^3";
  return ref;
}

// Writes the paths from source into the work tree; the index is left alone.
base::Err restoreFrom(const base::Context& ctx, const repoState& st, const std::string& source,
                      const std::vector<std::string>& paths) {
  return runOverPaths(ctx, st.runner, {"restore", "--source=" + source, "--worktree"}, paths);
}

// The paths a stash changes against its base, with git's status letter;
// both sides of a rename or copy carry its letter.
std::map<std::string, char> parseStashStatuses(std::string_view out) {
  std::map<std::string, char> statuses;
  std::vector<std::string_view> fields;
  for (size_t start = 0; start < out.size();) {
    size_t end = out.find('\0', start);
    if (end == std::string_view::npos) end = out.size();
    fields.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].empty()) continue;
    const char letter = fields[i].front();
    if (i + 1 >= fields.size()) break;
    statuses[std::string(fields[++i])] = letter;
    if ((letter == 'R' || letter == 'C') && i + 1 < fields.size()) {
      statuses[std::string(fields[++i])] = letter;
    }
  }
  return statuses;
}

// One file of a restore from a stash.
struct restorePlan {
  std::string path;
  std::string source;  // the commit a whole file comes from; empty for a patch
  std::string patch;
  stashSelectionStats stats;
  bool skipped = false;  // the patch is in the work tree already
};

// The diff of one path of a stash against its base, and the fingerprint of
// that diff.
struct stashPathDiff {
  git::Diff diff;
  std::string fingerprint;
};

}  // namespace

base::Err WorkingTree::requireStashRestoreSupport(const base::Context& ctx) {
  return requireGitVersion(ctx, 2, 23, kSelectionOp, "stash restore");
}

namespace {

base::Result<std::string> stashOID(const base::Context& ctx, const repoState& st,
                                   const std::string& ref) {
  auto oid = git::StashOID(st.runner, ctx, ref);
  if (!oid || oid->empty()) {
    if (ctx.Err()) return base::Fail(classify(ctx, kSelectionOp, ctx.Err()));
    return base::Fail(apperr::New(GitStashFailed, kSelectionOp, "stash entry not found: " + ref));
  }
  return *oid;
}

base::Result<stashPathDiff> readStashPathDiff(const base::Context& ctx, const repoState& st,
                                              const std::string& oid, const std::string& path,
                                              int64_t contextLines) {
  auto fail = [&](const base::Err& err) { return base::Fail(classify(ctx, kSelectionOp, err)); };
  const std::string base = oid + "^1";
  auto parsed = git::DiffFile(st.runner, ctx,
                              {.Context = contextLines < 0 ? 3 : contextLines,
                               .Path = path,
                               .OldRev = base,
                               .NewRev = oid});
  if (!parsed) return fail(parsed.error());
  const git::Runner literal = st.runner.Literal();
  auto patch = literal.Output(ctx, {"diff", "--no-ext-diff", "--no-color", "--no-renames",
                                    "--end-of-options", base, oid, "--", path});
  if (!patch) return fail(patch.error());
  auto raw = literal.Output(ctx, {"diff", "--raw", "-z", "--no-ext-diff", "--no-color",
                                  "--no-renames", "--end-of-options", base, oid, "--", path});
  if (!raw) return fail(raw.error());
  std::string input = path;
  input += '\0';
  input += *raw;
  input += '\0';
  input += *patch;
  auto token = Sha256Hex(input);
  if (!token) return base::Fail(apperr::Wrap(apperr::codes::Internal, kSelectionOp, token.error()));
  return stashPathDiff{std::move(*parsed), std::move(*token)};
}

}  // namespace

base::Result<model::Diff> WorkingTree::StashDiff(const base::Context& ctx, std::string_view id,
                                                 std::string_view ref, std::string_view path) {
  auto st = TRY(state(id));
  const std::string stash = TRY(revisionArg(ref, kDiffOp, "invalid stash"));
  if (badPath(path)) return base::Fail(Invalid(kDiffOp, "invalid path"));
  TRY(requireStashRestoreSupport(ctx));
  const std::string oid = TRY(stashOID(ctx, *st, stash));
  stashPathDiff read = TRY(readStashPathDiff(ctx, *st, oid, std::string(path), diffContext()));
  const bool cut = read.diff.Truncate(git::kDiffLineLimit);
  model::Diff out = toModelDiff(read.diff);
  out.Fingerprint = std::move(read.fingerprint);
  out.Truncated = cut;
  return out;
}

model::RestoreStashSelectionResult WorkingTree::RestoreStashSelection(
    const base::Context& ctx, std::string_view id, std::string_view ref,
    const model::RestoreStashSelectionRequest& req) {
  model::RestoreStashSelectionResult result;
  result.Err = restoreStashSelection(ctx, id, ref, req, result);
  return result;
}

base::Err WorkingTree::restoreStashSelection(const base::Context& ctx, std::string_view id,
                                             std::string_view ref,
                                             const model::RestoreStashSelectionRequest& req,
                                             model::RestoreStashSelectionResult& result) {
  auto st = TRY(state(id));
  const std::string stash = TRY(revisionArg(ref, kSelectionOp, "invalid stash"));
  const std::vector<stashSelectionPath> paths =
      TRY(normalizeStashSelections(req.Paths, {.op = kSelectionOp, .restore = true}));
  TRY(requireStashRestoreSupport(ctx));
  std::vector<std::string> targets;
  for (const stashSelectionPath& p : paths) {
    TRY(confineWrite(*st, p.path));
    targets.push_back(p.path);
  }

  std::lock_guard lock(st->write);
  const std::string oid = TRY(stashOID(ctx, *st, stash));
  result.Ref = stash;
  auto listed = st->runner.Output(ctx, {"diff", "--name-status", "-z", "--find-renames",
                                        "--end-of-options", oid + "^1", oid, "--"});
  if (!listed) return classify(ctx, kSelectionOp, listed.error());
  const std::map<std::string, char> statuses = parseStashStatuses(*listed);

  std::vector<restorePlan> plans;
  for (const stashSelectionPath& sel : paths) {
    auto refused = [&](const std::string& msg) { return Invalid(kSelectionOp, msg + sel.path); };
    auto changed = statuses.find(sel.path);
    if (changed == statuses.end()) {
      if (!untrackedPartHolds(ctx, *st, oid, sel.path)) {
        return apperr::New(GitStale, kSelectionOp, "path is no longer in the stash: " + sel.path);
      }
      if (!sel.whole) return refused("untracked stash entries can only be restored whole: ");
      plans.push_back({.path = sel.path, .source = oid + "^3", .patch = {}, .stats = {}});
      continue;
    }
    stashPathDiff read = TRY(readStashPathDiff(ctx, *st, oid, sel.path, diffContext()));
    if (!sel.expected.empty() && sel.expected != read.fingerprint) {
      return apperr::New(GitStale, kSelectionOp,
                         "the stash changed since it was shown: " + sel.path);
    }
    const stashSelectionStats stats = stashSelectionStatsOf(sel.whole, sel.ops, read.diff);
    if (sel.whole) {
      plans.push_back({.path = sel.path, .source = oid, .patch = {}, .stats = stats});
      continue;
    }
    if (changed->second == 'C' || changed->second == 'D' || changed->second == 'R') {
      return refused("renames and deletions can only be restored whole: ");
    }
    if (read.diff.Binary || read.diff.Submodule) {
      return refused("binary or submodule changes can only be restored whole: ");
    }
    if (read.diff.Hunks.empty()) {
      return apperr::New(GitStale, kSelectionOp, "path has no change in this stash: " + sel.path);
    }
    auto patch = planPatch(sel.ops, read.diff, git::PatchDirection::Forward);
    if (!patch) {
      return apperr::Wrap(GitStale, "git.stash.restore-selection.patch", patch.error());
    }
    plans.push_back({.path = sel.path, .source = {}, .patch = std::move(*patch), .stats = stats});
  }

  const SnapshotStore::WorktreeSnapshot snap = TRY(snapshots_->snapshotWorktreeMode(
      ctx, *st, id, "Restore selection from " + stash,
      model::snapshot_action::RestoreStashSelection, targets, true));
  if (!snap.Unsaved.empty()) {
    return apperr::New(apperr::codes::GitSnapshot, kSelectionOp,
                       "files the restore would overwrite could not be saved: " +
                           base::Join(snap.Unsaved, ", ") + "; nothing was restored");
  }
  result.Snapshot = snap.Snapshot;
  auto recordAfter = [&] { snapshots_->recordAbortSnapshotState(st->repo.Root, snap.Folder); };

  for (restorePlan& p : plans) {
    if (!p.source.empty()) continue;
    if (!git::CheckWorktree(st->runner, ctx, p.patch, false)) continue;
    if (ctx.Err()) return classify(ctx, kSelectionOp, ctx.Err());
    if (!git::CheckWorktree(st->runner, ctx, p.patch, true)) {
      p.skipped = true;
    } else {
      result.Conflicts.push_back(p.path);
    }
  }
  if (!result.Conflicts.empty()) {
    recordAfter();
    return apperr::New(apperr::codes::GitConflict, kSelectionOp,
                       "patch does not apply: " + base::Join(result.Conflicts, ", "));
  }

  for (const restorePlan& p : plans) {
    if (!p.source.empty() || p.skipped) continue;
    if (auto err = git::ApplyWorktree(st->runner, ctx, p.patch, false)) {
      result.Conflicts = {p.path};
      recordAfter();
      return apperr::Wrapf(GitStashFailed, "git.stash.restore-selection.apply", err,
                           "path did not apply: {}", p.path);
    }
    result.Paths.push_back(p.path);
  }
  // Whole files, one command per source, sources in order of first use.
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  for (const restorePlan& p : plans) {
    if (p.source.empty()) continue;
    auto g = std::ranges::find(groups, p.source,
                               &std::pair<std::string, std::vector<std::string>>::first);
    if (g == groups.end()) {
      groups.push_back({p.source, {p.path}});
    } else {
      g->second.push_back(p.path);
    }
  }
  for (const auto& [source, group] : groups) {
    if (auto err = restoreFrom(ctx, *st, source, group)) {
      result.Conflicts = group;
      recordAfter();
      return apperr::Wrapf(GitStashFailed, "git.stash.restore-selection.restore", err,
                           "paths did not restore: {}", base::Join(group, ", "));
    }
    result.Paths.insert(result.Paths.end(), group.begin(), group.end());
  }

  // The result lists the files in plan order.
  result.Paths.clear();
  for (const restorePlan& p : plans) {
    if (p.skipped) {
      result.Skipped.push_back(p.path);
      continue;
    }
    result.Paths.push_back(p.path);
    ++result.Files;
    result.Hunks += p.stats.hunks;
    result.Additions += p.stats.additions;
    result.Deletions += p.stats.deletions;
  }
  if (!result.Paths.empty()) recordAfter();
  logger().Info("stash selection restored", "ref", stash, "files", result.Files, "snapshot",
                result.Snapshot.ID);
  return nullptr;
}

// Saves what stands at a path a whole-file restore overwrites: a regular file
// as a file snapshot, a link as a link (never read through) in a work-tree
// snapshot of that one path. Nothing saved for an absent path.
base::Result<SnapshotStore::WorktreeSnapshot> WorkingTree::saveRestoreTarget(
    const base::Context& ctx, repoState& st, std::string_view id, const std::string& path,
    const std::string& action) {
  SnapshotStore::WorktreeSnapshot saved;
  switch (entryAt(st, path)) {
    case entryKind::Regular:
      saved.Snapshot =
          TRY(snapshots_->saveFileSnapshot(id, path, action, st.repo.Root + "/" + path, true));
      break;
    case entryKind::Link:
      saved = TRY(snapshots_->snapshotWorktreeMode(ctx, st, id, path, action, {path}, true));
      break;
    default:
      break;
  }
  return saved;
}

void WorkingTree::recordRestoreTarget(const repoState& st, const SnapshotStore::WorktreeSnapshot& s,
                                      const std::string& path) {
  if (s.Snapshot.ID.empty()) return;
  if (s.Folder.empty()) {
    snapshots_->recordSnapshotState(s.Snapshot, st.repo.Root + "/" + path);
  } else {
    snapshots_->recordAbortSnapshotState(st.repo.Root, s.Folder);
  }
}

base::Result<std::vector<model::Snapshot>> WorkingTree::RestoreStashPaths(
    const base::Context& ctx, std::string_view id, std::string_view ref,
    const std::vector<std::string>& paths) {
  auto st = TRY(state(id));
  const std::string stash = TRY(revisionArg(ref, kPathsOp, "invalid stash"));
  if (std::ranges::any_of(paths, badPath)) return base::Fail(Invalid(kPathsOp, "invalid path"));
  const std::vector<std::string> unique = uniquePaths(paths);
  if (unique.empty()) return base::Fail(Invalid(kPathsOp, "no paths"));
  if (unique.size() > kStashSelectionMaxPaths)
    return base::Fail(Invalid(kPathsOp, "too many paths"));
  for (const std::string& p : unique) TRY(confineWrite(*st, p));

  std::lock_guard lock(st->write);
  std::vector<SnapshotStore::WorktreeSnapshot> saved;
  std::vector<std::string> savedPaths;
  for (const std::string& p : unique) {
    auto snap = TRY(saveRestoreTarget(ctx, *st, id, p, model::snapshot_action::RestoreStashFiles));
    if (snap.Snapshot.ID.empty()) continue;
    saved.push_back(std::move(snap));
    savedPaths.push_back(p);
  }
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  for (const std::string& p : unique) {
    const std::string source = stashSource(ctx, *st, stash, p);
    auto g =
        std::ranges::find(groups, source, &std::pair<std::string, std::vector<std::string>>::first);
    if (g == groups.end()) {
      groups.push_back({source, {p}});
    } else {
      g->second.push_back(p);
    }
  }
  for (const auto& [source, group] : groups) {
    TRY(classify(ctx, kPathsOp, restoreFrom(ctx, *st, source, group)));
  }
  std::vector<model::Snapshot> out;
  for (size_t i = 0; i < saved.size(); ++i) {
    recordRestoreTarget(*st, saved[i], savedPaths[i]);
    out.push_back(saved[i].Snapshot);
  }
  logger().Info("stash files restored", "ref", stash, "files", unique.size());
  return out;
}

base::Result<model::Snapshot> WorkingTree::restorePathFrom(const base::Context& ctx,
                                                           std::string_view id,
                                                           std::string_view revision,
                                                           std::string_view path, bool fromStash) {
  const char* op = fromStash ? "git.stash.restore-path" : "git.commit.restore-path";
  const std::string& action = fromStash ? model::snapshot_action::RestoreStashFile
                                        : model::snapshot_action::RestoreCommitFile;
  auto st = TRY(state(id));
  const std::string rev = TRY(revisionArg(revision, op, "invalid revision or path"));
  if (badPath(path)) return base::Fail(Invalid(op, "invalid revision or path"));
  const std::string rel(path);
  TRY(confineWrite(*st, rel));

  std::lock_guard lock(st->write);
  const SnapshotStore::WorktreeSnapshot saved = TRY(saveRestoreTarget(ctx, *st, id, rel, action));
  const std::string source = fromStash ? stashSource(ctx, *st, rev, rel) : rev;
  // The snapshot stays when the restore fails: git may have written already.
  TRY(classify(ctx, op, restoreFrom(ctx, *st, source, {rel})));
  recordRestoreTarget(*st, saved, rel);
  logger().Info("file restored", "revision", rev, "path", rel, "snapshot", saved.Snapshot.ID);
  return saved.Snapshot;
}

base::Result<model::Snapshot> WorkingTree::RestoreStashPath(const base::Context& ctx,
                                                            std::string_view id,
                                                            std::string_view ref,
                                                            std::string_view path) {
  return restorePathFrom(ctx, id, ref, path, true);
}

base::Result<model::Snapshot> WorkingTree::RestoreRevisionPath(const base::Context& ctx,
                                                               std::string_view id,
                                                               std::string_view revision,
                                                               std::string_view path) {
  return restorePathFrom(ctx, id, revision, path, false);
}

}  // namespace larkspire::service
