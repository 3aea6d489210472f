// Resets of the current branch and the operation in progress: continue, skip
// or abort it, and start and mark a bisect. Each holds the write lock for its
// Git work. The hard reset and the abort save the work tree first and return
// that snapshot, the mixed reset the index it would lose, under the same
// lock, so nothing changes in between.

#include <mutex>
#include <string>

#include "apperr/error.h"
#include "base/file.h"
#include "base/strings.h"
#include "git/blob.h"
#include "git/log.h"
#include "git/operation.h"
#include "git/runner.h"
#include "git/sequencer.h"
#include "model/rewrite.h"
#include "model/snapshot.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"
#include "service/recovery/head_move.h"
#include "service/recovery/index_snapshot.h"
#include "service/recovery/operation_state.h"
#include "service/recovery/snapshot_pin.h"
#include "service/recovery/snapshot_store.h"
#include "service/worktree/rewrite_record.h"
#include "service/worktree/working_tree.h"

namespace larkspire::service {
namespace {

constexpr const char* kSoftOp = "git.reset.soft";
constexpr const char* kResetMixedOp = "git.reset.mixed";
constexpr const char* kHardOp = "git.reset.hard";
constexpr const char* kContinueOp = "git.operation.continue";
constexpr const char* kSkipOp = "git.operation.skip";
constexpr const char* kAbortOp = "git.operation.abort";
constexpr const char* kStartBisectOp = "git.bisect.start";

bool knownBisectMark(std::string_view mark) {
  return mark == "good" || mark == "bad" || mark == "skip";
}

// A mark git does not know is refused here, so it never reaches git nor an Op.
base::Err refuseUnknownBisectMark(std::string_view mark) {
  if (knownBisectMark(mark)) return nullptr;
  return Invalid(bisectMarkOp(mark), "bisect mark must be good, bad, or skip");
}

using resetFunc = base::Err (*)(const git::Runner&, const base::Context&, std::string_view);

// The commit a reset moves away from is what the restore of its snapshot goes
// back to: it stays reachable while the snapshot lives, as the staged
// versions do. A pin that cannot be made removes the snapshot, and the reset
// does not run.
base::Err pinResetOrigin(const base::Context& ctx, SnapshotStore& store, const repoState& st,
                         const SnapshotStore::WorktreeSnapshot& snap, const headPosition& before,
                         std::string_view target) {
  if (snap.Folder.empty() || before.commit.empty()) return nullptr;
  auto resolved = git::ResolveCommit(st.runner, ctx, target);
  if (resolved && *resolved == before.commit) return nullptr;
  if (auto err = pinSnapshotCommits(ctx, st.runner, snap.Snapshot.ID, {before.commit})) {
    store.removeWorktreeSnapshot(snap);
    (void)st.runner.RunOK(base::Context::Background(),
                          {"update-ref", "-d", snapshotPinRef(snap.Snapshot.ID)});
    return classify(ctx, "git.snapshot.pin", err);
  }
  return nullptr;
}

// After the reset: the saved index and files belong to the commit before
// it, so the restore puts the branch back there first.
void recordResetMove(const base::Context& ctx, const logging::SLogger& logger, const repoState& st,
                     const SnapshotStore::WorktreeSnapshot& snap, const headPosition& before,
                     bool branchOnly) {
  if (snap.Folder.empty()) return;
  if (auto err = recordHeadMove(ctx, st.runner, snap.Folder, before, branchOnly)) {
    logger.Warn("reset head not recorded", "error", err);
  }
}

// A reset that keeps the work tree. The git layer trims the target and
// refuses a blank one ("empty reset target"). With a store, the index the
// reset would lose is saved first and returned (nothing for a blank target)
// with the branch's move; a failed reset keeps that snapshot, as the index
// may have changed already.
base::Result<model::Snapshot> keepingReset(WorkingTree& git, SnapshotStore* store,
                                           const base::Context& ctx, std::string_view id,
                                           std::string_view target, const char* op, resetFunc reset,
                                           std::string_view logMessage) {
  auto st = TRY(git.state(id));
  // The git layer refuses an option-like target too, but only once it runs:
  // the index snapshot would have been saved.
  TRY(RefuseOptionLike(op, target, kInvalidRevision));
  const std::string_view trimmed = base::TrimSpace(target);
  std::lock_guard lock(st->write);
  SnapshotStore::WorktreeSnapshot snap;
  headPosition before;
  if (store && !trimmed.empty()) {
    before = readHeadPosition(ctx, st->runner);
    snap = TRY(snapshotIndexBeforeReset(ctx, *store, *st, id, trimmed));
    TRY(pinResetOrigin(ctx, *store, *st, snap, before, trimmed));
  }
  TRY(classify(ctx, op, reset(st->runner, ctx, target)));
  recordResetMove(ctx, git.logger(), *st, snap, before, /*branchOnly=*/true);
  git.logger().Info(logMessage, "hash", target);
  return snap.Snapshot;
}

}  // namespace

std::string bisectMarkOp(std::string_view mark) {
  return knownBisectMark(mark) ? "git.bisect." + std::string(mark) : "git.bisect.mark";
}

base::Err WorkingTree::ResetSoft(const base::Context& ctx, std::string_view id,
                                 std::string_view target) {
  auto done = keepingReset(*this, nullptr, ctx, id, target, kSoftOp, git::ResetSoft, "soft reset");
  return done ? nullptr : done.error();
}

base::Result<model::Snapshot> WorkingTree::ResetMixed(const base::Context& ctx, std::string_view id,
                                                      std::string_view target) {
  return keepingReset(*this, snapshots_.get(), ctx, id, target, kResetMixedOp, git::ResetMixed,
                      "mixed reset");
}

base::Result<model::Snapshot> WorkingTree::ResetHard(const base::Context& ctx, std::string_view id,
                                                     std::string_view target) {
  auto st = TRY(state(id));
  const std::string_view trimmed = base::TrimSpace(target);
  if (trimmed.empty()) return base::Fail(Invalid(kHardOp, "missing target"));
  // The git layer refuses an option-like target too, but only once it runs:
  // the snapshot would have been saved.
  TRY(RefuseOptionLike(kHardOp, trimmed, kInvalidRevision));

  std::lock_guard lock(st->write);
  const headPosition before = readHeadPosition(ctx, st->runner);
  const SnapshotStore::WorktreeSnapshot snap = TRY(snapshots_->snapshotWorktreeMode(
      ctx, *st, id, "larkspire: hard reset " + std::string(trimmed),
      model::snapshot_action::ResetHard, {}, false));
  TRY(pinResetOrigin(ctx, *snapshots_, *st, snap, before, trimmed));
  // A failed reset keeps the snapshot: the reset may have changed files already.
  TRY(classify(ctx, kHardOp, git::ResetHard(st->runner, ctx, trimmed)));
  snapshots_->recordAbortSnapshotState(st->repo.Root, snap.Folder, /*finished=*/true);
  recordResetMove(ctx, logger_, *st, snap, before, /*branchOnly=*/false);
  logger_.Info("hard reset", "hash", trimmed, "snapshotFiles", snap.Snapshot.Files);
  return snap.Snapshot;
}

void WorkingTree::recordFinishedRebase(const base::Context& ctx, const repoState& st,
                                       const std::string& oldTip, const std::string& onto) {
  service::recordFinishedRebase(db_.get(), logger_, ctx, st, {oldTip, onto});
}

base::Err WorkingTree::ContinueOperation(const base::Context& ctx, std::string_view id) {
  auto st = TRY(state(id));
  std::lock_guard lock(st->write);
  const RebaseStart started = readRebaseStart(ctx, *st);
  TRY(classify(ctx, kContinueOp, git::ContinueOperation(st->runner, ctx)));
  recordFinishedRebase(ctx, *st, started.oldTip, started.onto);
  return nullptr;
}

base::Err WorkingTree::SkipOperation(const base::Context& ctx, std::string_view id) {
  auto st = TRY(state(id));
  std::lock_guard lock(st->write);
  const RebaseStart started = readRebaseStart(ctx, *st);
  base::Err err = git::SkipOperation(st->runner, ctx);
  if (!err) recordFinishedRebase(ctx, *st, started.oldTip, started.onto);
  // A skip git ran can stop on the conflicts of the next step. A refusal
  // stays a refusal, even while a merge has conflicted files.
  if (base::As<git::CommandError>(err)) return classifyWithStatus(ctx, *st, kSkipOp, err);
  return classify(ctx, kSkipOp, err);
}

base::Result<model::Snapshot> WorkingTree::AbortOperation(const base::Context& ctx,
                                                          std::string_view id) {
  auto st = TRY(state(id));
  std::lock_guard lock(st->write);
  // Nothing in progress: refused before a snapshot is saved for nothing.
  const git::Operation op = git::ReadOperation(st->runner, ctx);
  if (op.Empty()) return base::Fail(classify(ctx, kAbortOp, base::New("no operation to abort")));

  const headPosition before = readHeadPosition(ctx, st->runner);
  const SnapshotStore::WorktreeSnapshot snap = TRY(snapshots_->snapshotWorktreeMode(
      ctx, *st, id, "larkspire: abort " + op.Kind, model::snapshot_action::Abort, {}, false));
  // The operation's own state goes with the files, so that the undo resumes
  // it rather than leaving its conflicts on a branch without it.
  if (!snap.Folder.empty() && operationStateSaved(op.Kind)) {
    if (auto err =
            saveOperationState(ctx, st->runner, snap.Folder, snap.Snapshot.ID, op.Kind, before)) {
      snapshots_->removeWorktreeSnapshot(snap);
      (void)st->runner.RunOK(base::Context::Background(),
                             {"update-ref", "-d", snapshotPinRef(snap.Snapshot.ID)});
      return base::Fail(apperr::Wrap(apperr::codes::GitSnapshot, "git.snapshot.write", err));
    }
  }
  // A failed or cancelled abort keeps the snapshot: files may have changed
  // already and it is their only copy. It expires like any other.
  TRY(classify(ctx, kAbortOp, git::AbortOperation(st->runner, ctx)));
  snapshots_->recordAbortSnapshotState(st->repo.Root, snap.Folder);
  // The abort of a rebase or a sequence takes HEAD elsewhere: the restore
  // puts it back before the files.
  if (!snap.Folder.empty()) {
    if (auto err = recordHeadMove(ctx, st->runner, snap.Folder, before)) {
      logger_.Warn("abort head not recorded", "error", err);
    }
  }
  return snap.Snapshot;
}

base::Err WorkingTree::StartBisect(const base::Context& ctx, std::string_view id,
                                   std::string_view badRevision) {
  const std::string_view bad = base::TrimSpace(badRevision);
  if (bad.empty() || OptionLike(bad)) return Invalid(kStartBisectOp, "invalid bad revision");
  auto st = TRY(state(id));
  std::lock_guard lock(st->write);
  // git takes a bad revision it cannot resolve for a path to bisect by and
  // reports the bisect as started.
  if (auto commit = git::ResolveCommit(st->runner, ctx, bad); !commit) {
    if (ctx.Err()) return classify(ctx, kStartBisectOp, commit.error());
    return apperr::Wrapf(apperr::codes::Validation, kStartBisectOp, commit.error(),
                         "unknown bad revision");
  }
  return classify(ctx, kStartBisectOp, git::StartBisect(st->runner, ctx, bad));
}

base::Err WorkingTree::BisectMark(const base::Context& ctx, std::string_view id,
                                  std::string_view mark) {
  TRY(refuseUnknownBisectMark(mark));
  auto st = TRY(state(id));
  std::lock_guard lock(st->write);
  return classify(ctx, bisectMarkOp(mark), git::BisectMark(st->runner, ctx, mark));
}

base::Err WorkingTree::BisectMarkRev(const base::Context& ctx, std::string_view id,
                                     std::string_view revision, std::string_view mark) {
  TRY(refuseUnknownBisectMark(mark));
  const std::string_view rev = base::TrimSpace(revision);
  if (rev.empty() || OptionLike(rev)) return Invalid(bisectMarkOp(mark), kInvalidRevision);
  auto st = TRY(state(id));
  std::lock_guard lock(st->write);
  return classify(ctx, bisectMarkOp(mark), git::BisectMarkRev(st->runner, ctx, rev, mark));
}

}  // namespace larkspire::service
