// The batch result dialog's ways on: close it, or clear the lock files and
// run the batch's action again on the paths that failed.

#include <memory>
#include <utility>

#include "views/batch/batch_part.h"
#include "views/batch/confirms.h"
#include "views/session/session_part.h"

namespace larkspire::views {

namespace {

bool retryRepoShown(const SessionPart& s, const std::string& id) {
  return s.gitRepo && s.gitRepo->ID == id;
}

// The repository a retry runs in: the outcome's, else the open one's; empty
// when there is neither.
std::string retryRepo(const SessionPart& s) {
  if (!s.gitBatchOutcome()->RepoID.empty()) return s.gitBatchOutcome()->RepoID;
  return s.gitRepo ? s.gitRepo->ID : std::string();
}

// Both entry points do nothing without failed paths, without the recovery
// role that lists and clears the locks, or while a batch runs.
bool retryRefused(const SessionPart& s) {
  return !s.gitBatchOutcome() || s.gitBatchOutcome()->Failed.empty() || !s.services().Recovery() ||
         !s.batchOp().empty() || retryRepo(s).empty();
}

}  // namespace

void BatchPart::closeBatchDetails() {
  session().closeBatchDetails();
  session().refresh();
}

void BatchPart::prepareBatchRetry() {
  if (retryRefused(session())) return;
  const std::string repoID = retryRepo(session());
  auto found = std::make_shared<std::vector<model::GitLock>>();
  session().background(
      "git.locks", TaskKind::Normal,
      [recovery = session().services().Recovery(), repoID,
       found](const base::Context& ctx) -> base::Err {
        auto locks = recovery->Locks(ctx, repoID);
        if (!locks) return locks.error();
        *found = std::move(*locks);
        return nullptr;
      },
      [this, found](const base::Err& err) {
        if (err) {
          session().gitOpFailed(err);
          return;
        }
        // The outcome went with its repository: nothing left to retry.
        if (!session().gitBatchOutcome()) return;
        session().closeBatchDetails();
        // Also without locks: both buttons go through the same dialog.
        session().requestConfirm(batch::ConfirmRetryBatchLocks{std::move(*found)});
        session().refresh();
      });
}

void BatchPart::retryBatchFailed() {
  if (retryRefused(session())) return;
  const std::string repoID = retryRepo(session());
  const std::string action = session().gitBatchOutcome()->Action;
  auto discards = session().services().Discards();
  auto staging = session().services().Staging();
  if (action == "discard" ? !discards : !staging) return;
  std::vector<std::string> paths = session().gitBatchOutcome()->Failed;
  session().closeBatchDetails();
  session().beginBatchOp("retry");

  struct retried {
    model::BatchOutcome outcome;
    std::vector<model::Snapshot> snapshots;
  };
  auto result = std::make_shared<retried>();
  session().background(
      "git.batch.retry", TaskKind::Normal,
      [recovery = session().services().Recovery(), discards, staging, repoID, action,
       paths = std::move(paths), result](const base::Context& ctx) -> base::Err {
        // A lock that cannot be removed stops the retry before any path.
        if (model::ClearedLocks cleared = recovery->ClearLocks(ctx, repoID); cleared.Err) {
          return cleared.Err;
        }
        if (action == "discard") {
          model::BatchDiscardResult r = discards->BatchDiscard(ctx, repoID, paths);
          if (r.Err) return r.Err;
          result->outcome = std::move(r.Outcome);
          result->snapshots = std::move(r.Snapshots);
          return nullptr;
        }
        model::BatchResult r = staging->BatchStage(ctx, repoID, paths, action == "unstage");
        if (r.Err) return r.Err;
        result->outcome = std::move(r.Outcome);
        return nullptr;
      },
      [this, repoID, action, result](const base::Err& err) {
        session().endBatchOp();
        if (!retryRepoShown(session(), repoID)) return;
        if (err) {
          // The earlier outcome stays for another try.
          session().gitOpFailed(err);
          return;
        }
        session().clearError();
        // Every snapshot of the retry, the newest as the target.
        session().setUndoTarget(repoID, std::move(result->snapshots));
        // A discard restores whole files, in the staging area and the work
        // tree; a stage or unstage writes the staging area.
        session().repoWritten(action == "discard"
                                  ? model::RepoChange{.index = true, .worktree = true}
                                  : model::RepoChange{.index = true});
        session().reportBatch(std::move(result->outcome));
      });
}

}  // namespace larkspire::views
