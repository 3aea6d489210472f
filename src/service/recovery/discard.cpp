// Discarding changes of one file: all of them, one hunk, chosen lines of a
// hunk, or a plan of several hunk and line picks. Each discard first saves a
// recovery snapshot that can put back what it throws away; a failure to save
// it stops the discard before anything is touched.

#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apperr/error.h"
#include "base/strings.h"
#include "git/diff.h"
#include "git/index_commands.h"
#include "git/patch.h"
#include "git/status.h"
#include "model/snapshot.h"
#include "service/core/classify.h"
#include "service/core/conflict_guard.h"
#include "service/core/patch_plan.h"
#include "service/core/validate.h"
#include "service/recovery/recovery.h"

namespace larkspire::service {
namespace {

namespace action = model::snapshot_action;
using apperr::codes::GitSnapshot;

constexpr const char* kDiscardOp = "git.discard";
constexpr const char* kPlanOp = "git.discard.plan";
constexpr const char* kHunkOp = "git.discard.hunk";
constexpr const char* kLinesOp = "git.discard.lines";
// A whole-file discard reads its diffs with git's default context.
constexpr int64_t kWholeFileContext = 3;

base::Err noChanges() {
  return Invalid(kDiscardOp, "file has no changes");
}

// The file one whole-file discard works on.
struct discardTarget {
  Recovery& g;
  repoState& st;
  std::string_view repoID;
  const std::string& path;  // relative to the work tree, trimmed
  std::string abs;          // the same, confined to the work tree
  bool snapshot;            // save a snapshot before changing anything
  // Read under the write lock held throughout; only reads of the work tree
  // and the index ran since.
  const git::Status& status;
};

// The work tree holds exactly what the index holds.
bool sameAsIndex(const git::Diff& d) {
  return d.Empty() && d.OldMode == d.NewMode && d.OldPath == d.NewPath;
}

base::Result<git::Diff> wholeFileDiff(const base::Context& ctx, const repoState& st,
                                      const std::string& path, bool staged) {
  git::DiffOptions opts;
  opts.Staged = staged;
  opts.Context = kWholeFileContext;
  opts.Path = path;
  auto diff = git::DiffFile(st.runner, ctx, opts);
  if (!diff) return base::Fail(classify(ctx, "git.discard.diff", diff.error()));
  return diff;
}

// Index and work tree of the path back to HEAD.
base::Err restoreFromHead(const base::Context& ctx, const repoState& st, const std::string& path) {
  return classify(ctx, kDiscardOp,
                  st.runner.Literal().RunOK(
                      ctx, {"restore", "--source=HEAD", "--staged", "--worktree", "--", path}));
}

// Deletes the work-tree file without following a link out of the work tree;
// one that is already gone is fine when missingOK.
base::Err removeFile(const discardTarget& t, bool missingOK) {
  base::Err err = removeWorktreeFile(t.st.repo.Root, t.path);
  if (!err) return nullptr;
  if (missingOK && base::IsNotExist(err)) return nullptr;
  return apperr::Wrap(GitSnapshot, "git.discard.remove", err);
}

// Saves the work-tree file so that a restore puts back exactly what was
// there. A symbolic link is saved as the patch that creates it and is never
// read through: it may point out of the work tree, or nowhere.
base::Result<model::Snapshot> saveWorktreeFile(const discardTarget& t, const std::string& act,
                                               bool overwrite) {
  struct stat sb;
  if (::lstat(t.abs.c_str(), &sb) != 0 || !S_ISLNK(sb.st_mode)) {
    return t.g.snapshots().saveFileSnapshot(t.repoID, t.path, act, t.abs, overwrite);
  }
  auto added = git::UntrackedDiff(t.st.repo.Root, t.path);
  if (!added) {
    return base::Fail(apperr::New(GitSnapshot, "git.snapshot.copy", "the link cannot be saved"));
  }
  auto patch = git::FilePatch(*added, git::PatchDirection::Forward);
  if (!patch) return base::Fail(apperr::Wrap(GitSnapshot, "git.snapshot.copy", patch.error()));
  return t.g.snapshots().savePatchSnapshot(t.repoID, t.path, act, *patch);
}

// Whether HEAD holds the path.
bool hasCommittedPath(const base::Context& ctx, const repoState& st, const std::string& path) {
  auto out = st.runner.Literal().Output(ctx, {"ls-tree", "--name-only", "-z", "HEAD", "--", path});
  constexpr std::string_view kSeparators("\0\n", 2);
  return out && out->find_first_not_of(kSeparators) != std::string::npos;
}

// An untracked file: saved whole, then deleted.
base::Result<model::Snapshot> discardUntracked(const discardTarget& t) {
  model::Snapshot snap;
  if (t.snapshot) snap = TRY(saveWorktreeFile(t, action::DiscardFile, /*overwrite=*/false));
  TRY(removeFile(t, /*missingOK=*/false));
  t.g.snapshots().recordSnapshotState(snap, t.abs);
  return snap;
}

// A file added with "git add -N": its index entry is an empty placeholder,
// so the work-tree file is all there is. It is saved whole, like an
// untracked file, then leaves the index and the work tree (or goes back to
// HEAD's version when HEAD holds the path). The restore brings the file back
// untracked: the placeholder entry does not come back.
base::Result<model::Snapshot> discardIntentToAdd(const base::Context& ctx, const discardTarget& t) {
  // A work-tree snapshot keeps the file and its announcement to the index.
  SnapshotStore::WorktreeSnapshot saved;
  if (t.snapshot) {
    saved = TRY(t.g.snapshots().snapshotWorktreeMode(ctx, t.st, t.repoID, t.path, action::Discard,
                                                     {t.path}, false, &t.status));
  }
  if (hasCommittedPath(ctx, t.st, t.path)) {
    TRY(restoreFromHead(ctx, t.st, t.path));
  } else {
    TRY(classify(ctx, kDiscardOp, git::RemoveCached(t.st.runner, ctx, {t.path})));
    TRY(removeFile(t, /*missingOK=*/true));
  }
  t.g.snapshots().recordAbortSnapshotState(t.st.repo.Root, saved.Folder);
  return saved.Snapshot;
}

// A deleted file comes back from the index, so nothing of the work tree is
// lost; the undo deletes it again. The snapshot is git's own deletion patch,
// binary files included (with full object ids, so the undo refuses a file
// that changed since).
base::Result<model::Snapshot> saveDeletion(const base::Context& ctx, const discardTarget& t) {
  auto patch = t.st.runner.Literal().Output(
      ctx, {"diff", "--binary", "--no-color", "--no-ext-diff", "--no-textconv",
            "--unified=" + std::to_string(kWholeFileContext), "--", t.path});
  if (!patch) return base::Fail(classify(ctx, "git.discard.diff", patch.error()));
  if (patch->empty()) return base::Fail(noChanges());
  return t.g.snapshots().savePatchSnapshot(t.repoID, t.path, action::Discard, *patch);
}

// What undoes a discard of the work-tree change: git's deletion patch for a
// deleted binary file, a copy of any other binary file, else the patch of
// the change.
base::Result<model::Snapshot> saveWorktreeChange(const base::Context& ctx, const discardTarget& t,
                                                 const git::Diff& diff) {
  if (diff.DeletedFile && diff.Binary) return saveDeletion(ctx, t);
  // A copy of a regular file comes back byte for byte; a patch would come
  // back through the line-end conversion the user's settings ask of git.
  struct stat sb;
  const bool regular = ::lstat(t.abs.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
  if (diff.Binary || (regular && !diff.DeletedFile && !diff.TypeChange)) {
    return saveWorktreeFile(t, action::Discard, /*overwrite=*/true);
  }
  auto patch = git::FilePatch(diff, git::PatchDirection::Forward);
  if (!patch) return base::Fail(apperr::Wrap(GitSnapshot, "git.discard.patch", patch.error()));
  return t.g.snapshots().savePatchSnapshot(t.repoID, t.path, action::Discard, *patch);
}

// The work tree back to the index; staged changes stay.
base::Result<model::Snapshot> discardWorktree(const base::Context& ctx, const discardTarget& t,
                                              const git::Diff& diff) {
  model::Snapshot snap;
  if (t.snapshot) snap = TRY(saveWorktreeChange(ctx, t, diff));
  TRY(classify(ctx, kDiscardOp, git::RestoreWorktree(t.st.runner, ctx, t.path)));
  t.g.snapshots().recordSnapshotState(snap, t.abs);
  return snap;
}

// A staged change of a file whose work tree equals its index is saved as a
// work-tree snapshot of the path (and of a rename's source): a copy of the
// file and the staged diff, so that the restore brings the change back
// staged. A submodule keeps its staged commit as a patch.
base::Result<SnapshotStore::WorktreeSnapshot> snapshotStagedChange(const base::Context& ctx,
                                                                   const discardTarget& t,
                                                                   const git::FileStatus& entry) {
  if (entry.Submodule) {
    const git::Diff staged = TRY(wholeFileDiff(ctx, t.st, t.path, true));
    auto patch = git::FilePatch(staged, git::PatchDirection::Forward);
    if (!patch) return base::Fail(apperr::Wrap(GitSnapshot, "git.discard.patch", patch.error()));
    SnapshotStore::WorktreeSnapshot out;
    out.Snapshot =
        TRY(t.g.snapshots().savePatchSnapshot(t.repoID, t.path, action::Discard, *patch));
    return out;
  }
  auto saved = TRY(t.g.snapshots().snapshotWorktreeMode(
      ctx, t.st, t.repoID, t.path, action::Discard, {t.path}, false, &t.status));
  if (saved.Snapshot.ID.empty()) {
    return base::Fail(apperr::New(GitSnapshot, kDiscardOp, "could not snapshot the staged change"));
  }
  return saved;
}

// Index and work tree back to HEAD; a file HEAD does not hold leaves the
// index and the work tree.
base::Result<model::Snapshot> discardStaged(const base::Context& ctx, const discardTarget& t,
                                            const git::FileStatus& entry) {
  SnapshotStore::WorktreeSnapshot saved;
  if (t.snapshot) saved = TRY(snapshotStagedChange(ctx, t, entry));

  if (!entry.OrigPath.empty() && entry.OrigPath != t.path) {
    TRY(restoreFromHead(ctx, t.st, entry.OrigPath));
    if (hasCommittedPath(ctx, t.st, t.path)) {
      TRY(restoreFromHead(ctx, t.st, t.path));
    } else {
      TRY(classify(ctx, kDiscardOp, git::UnstageFiles(t.st.runner, ctx, {t.path})));
      TRY(removeFile(t, /*missingOK=*/true));
    }
  } else if (entry.Index == U'A') {
    TRY(classify(ctx, kDiscardOp, git::UnstageFile(t.st.runner, ctx, t.path)));
    TRY(removeFile(t, /*missingOK=*/true));
  } else {
    TRY(restoreFromHead(ctx, t.st, t.path));
  }
  t.g.snapshots().recordAbortSnapshotState(t.st.repo.Root, saved.Folder);
  return saved.Snapshot;
}

// The picks leave no added or removed line of the diff behind.
bool takesEveryLine(std::span<const model::DiffOp> picks, const git::Diff& diff) {
  for (size_t h = 0; h < diff.Hunks.size(); ++h) {
    bool whole = false;
    std::set<int64_t> chosen;
    for (const model::DiffOp& op : picks) {
      if (op.Hunk != static_cast<int64_t>(h)) continue;
      whole = whole || op.Lines.empty();
      chosen.insert(op.Lines.begin(), op.Lines.end());
    }
    if (whole) continue;
    const auto& lines = diff.Hunks[h].Lines;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].Kind != ' ' && !chosen.contains(static_cast<int64_t>(i))) return false;
    }
  }
  return true;
}

// The patch that, applied in reverse, undoes the picks. A new file's diff
// keeps its header, so that the reverse apply deletes the file, only when
// every line goes; otherwise it is written as a change of the file, which the
// reverse apply edits.
base::Result<std::string> discardPatch(std::span<const model::DiffOp> picks, git::Diff diff) {
  if (diff.NewFile && !takesEveryLine(picks, diff)) {
    diff.NewFile = false;
    diff.OldPath = diff.NewPath;
    diff.OldMode = diff.NewMode;
  }
  return planPatch(picks, diff, git::PatchDirection::Reverse);
}

// What sets the hunk, line and plan discards apart.
struct pickDiscard {
  std::string op;      // Op of their failures, alone or with a suffix
  std::string diffOp;  // Op of a failed diff read
  std::string action;  // of the snapshot
};

// Cuts the picks out of the path's work-tree diff and applies them in
// reverse, after the line-end and stale-view guards and the snapshot. The
// caller has checked its arguments.
base::Result<model::Snapshot> discardDiffPatch(Recovery& g, const base::Context& ctx,
                                               std::string_view repoID, repoState& st,
                                               const std::string& path,
                                               std::span<const model::DiffOp> picks,
                                               std::string_view expected, const pickDiscard& how) {
  std::lock_guard lock(st.write);
  // A patch would rewrite the ends of the lines it touches.
  if (TRY(worktreeMixed(st, path))) {
    return base::Fail(apperr::New(apperr::codes::GitMixedEndings, how.op,
                                  "mixed line endings cannot be discarded by hunk"));
  }
  auto diff = stagingDiff(ctx, st, path, false, g.diffContext());
  if (!diff) return base::Fail(classify(ctx, how.diffOp, diff.error()));
  if (!expected.empty() && TRY(diffFingerprint(st, path, false, *diff)) != expected) {
    return base::Fail(apperr::New(apperr::codes::GitStale, how.op + ".stale",
                                  "the diff changed since it was shown"));
  }
  if (diff->Binary) return base::Fail(Invalid(how.op, "binary diff"));
  auto patch = discardPatch(picks, *diff);
  if (!patch) return base::Fail(apperr::Wrap(apperr::codes::Validation, how.op, patch.error()));

  // The patch comes back through the line-end conversion and filters the
  // configuration asks of git; a copy of the file beside it gives the bytes
  // back while the file is as the discard leaves it.
  const std::string abs = TRY(worktreePath(st, path));
  struct stat sb;
  const bool regular = ::lstat(abs.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
  model::Snapshot snap = TRY(g.snapshots().savePatchSnapshot(repoID, path, how.action, *patch,
                                                             regular ? abs : std::string()));
  // The snapshot stays when the apply fails: the work tree may be half done.
  TRY(classify(ctx, how.op + ".apply", git::ApplyWorktree(st.runner, ctx, *patch, true)));
  g.snapshots().recordSnapshotState(snap, abs);
  return snap;
}

base::Result<model::Snapshot> discardHunkOrLines(Recovery& g, const base::Context& ctx,
                                                 std::string_view id, std::string_view rawPath,
                                                 int64_t hunk, const std::vector<int64_t>& lines,
                                                 std::string_view expected) {
  const bool byLine = !lines.empty();
  const std::string op = byLine ? kLinesOp : kHunkOp;
  auto st = TRY(g.state(id));
  const std::string path(rawPath);  // literal: only an empty path is refused
  if (path.empty()) return base::Fail(Invalid(op, "missing path"));
  if (hunk < 0) return base::Fail(Invalid(op, "invalid hunk"));
  const model::DiffOp pick{.Hunk = hunk, .Lines = lines};
  return discardDiffPatch(g, ctx, id, *st, path, std::span(&pick, 1), expected,
                          {.op = op,
                           .diffOp = op + ".diff",
                           .action = byLine ? action::DiscardLines : action::DiscardHunk});
}

}  // namespace

Recovery::Recovery(const Env& env, std::shared_ptr<SnapshotStore> snapshots,
                   std::shared_ptr<BatchJournalStore> journal)
    : OperationGroup(env), snapshots_(std::move(snapshots)), journal_(std::move(journal)) {}

base::Result<model::Snapshot> Recovery::discardPath(const base::Context& ctx, std::string_view id,
                                                    std::string_view rawPath, bool snapshot,
                                                    const std::function<base::Err()>& guard) {
  auto st = TRY(state(id));
  const std::string path(rawPath);  // literal: only an empty path is refused
  if (path.empty()) return base::Fail(Invalid(kDiscardOp, "missing path"));
  std::lock_guard lock(st->write);
  if (guard) TRY(guard());

  auto status = git::ReadStatus(st->runner, ctx);
  if (!status) return base::Fail(classify(ctx, "git.discard.status", status.error()));
  auto entry = std::ranges::find(status->Files, path, &git::FileStatus::Path);
  if (entry == status->Files.end()) return base::Fail(noChanges());
  const discardTarget t{*this, *st, id, path, TRY(worktreePath(*st, path)), snapshot, *status};
  // Only a file added with "git add -N" has 'A' in the work-tree column.
  if (!entry->Conflict && entry->Worktree == U'A') return discardIntentToAdd(ctx, t);

  const git::Diff worktree = TRY(wholeFileDiff(ctx, *st, path, false));
  if (!sameAsIndex(worktree)) return discardWorktree(ctx, t, worktree);
  if (entry->Untracked) return discardUntracked(t);
  if (entry->IndexChanged()) return discardStaged(ctx, t, *entry);
  return base::Fail(noChanges());
}

base::Result<model::Snapshot> Recovery::Discard(const base::Context& ctx, std::string_view id,
                                                std::string_view path) {
  model::Snapshot snap = TRY(discardPath(ctx, id, path, true));
  logger_.Info("file discarded", "path", snap.Path, "snapshot", snap.ID);
  return snap;
}

base::Result<model::Snapshot> Recovery::DiscardHunk(const base::Context& ctx, std::string_view id,
                                                    std::string_view path, int64_t hunk,
                                                    std::string_view expected) {
  model::Snapshot snap = TRY(discardHunkOrLines(*this, ctx, id, path, hunk, {}, expected));
  logger_.Info("hunk discarded", "path", snap.Path, "hunk", hunk, "snapshot", snap.ID);
  return snap;
}

base::Result<model::Snapshot> Recovery::DiscardLines(const base::Context& ctx, std::string_view id,
                                                     std::string_view path, int64_t hunk,
                                                     const std::vector<int64_t>& lines,
                                                     std::string_view expected) {
  if (lines.empty()) return base::Fail(Invalid(kLinesOp, "missing lines"));
  model::Snapshot snap = TRY(discardHunkOrLines(*this, ctx, id, path, hunk, lines, expected));
  logger_.Info("lines discarded", "path", snap.Path, "hunk", hunk, "snapshot", snap.ID);
  return snap;
}

base::Result<model::Snapshot> Recovery::DiscardPlan(const base::Context& ctx, std::string_view id,
                                                    std::string_view rawPath,
                                                    const std::vector<model::DiffOp>& ops,
                                                    std::string_view expected) {
  auto st = TRY(state(id));
  const std::string path(rawPath);  // literal: only an empty path is refused
  if (path.empty() || ops.empty())
    return base::Fail(Invalid(kPlanOp, "missing path or operations"));
  const bool byLine =
      std::ranges::any_of(ops, [](const model::DiffOp& op) { return !op.Lines.empty(); });
  // The diff is read as the staging plan reads it, and fails with its Op.
  model::Snapshot snap =
      TRY(discardDiffPatch(*this, ctx, id, *st, path, ops, expected,
                           {.op = kPlanOp,
                            .diffOp = "git.diff",
                            .action = byLine ? action::DiscardLines : action::DiscardHunk}));
  logger_.Info("changes discarded", "path", snap.Path, "action", snap.Action, "snapshot", snap.ID);
  return snap;
}

}  // namespace larkspire::service
