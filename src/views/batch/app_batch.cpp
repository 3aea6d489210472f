// The batch result dialog's ways on: close it, or clear the lock files and
// run the batch's action again on the paths that failed.

#include <memory>

#include "views/app.h"

namespace larkspire::views {

namespace {

bool retryRepoShown(const App& app, const std::string& id) {
  return app.gitRepo && app.gitRepo->ID == id;
}

// The repository a retry runs in: the outcome's, else the open one's; empty
// when there is neither.
std::string retryRepo(const App& app) {
  if (!app.gitBatchOutcome->RepoID.empty()) return app.gitBatchOutcome->RepoID;
  return app.gitRepo ? app.gitRepo->ID : std::string();
}

// Both entry points do nothing without failed paths, without the recovery
// role that lists and clears the locks, or while a batch runs.
bool retryRefused(const App& app) {
  return !app.gitBatchOutcome || app.gitBatchOutcome->Failed.empty() || !app.services.Recovery() ||
         !app.gitBatchOp.empty() || retryRepo(app).empty();
}

}  // namespace

void BatchPart::closeBatchDetails() {
  app().gitBatchOpen = false;
  app().refresh();
}

void BatchPart::prepareBatchRetry() {
  if (retryRefused(app())) return;
  const std::string repoID = retryRepo(app());
  auto found = std::make_shared<std::vector<model::GitLock>>();
  app().background(
      "git.locks", TaskKind::Normal,
      [recovery = app().services.Recovery(), repoID, found](const base::Context& ctx) -> base::Err {
        auto locks = recovery->Locks(ctx, repoID);
        if (!locks) return locks.error();
        *found = std::move(*locks);
        return nullptr;
      },
      [this, found](const base::Err& err) {
        if (err) {
          app().gitOpFailed(err);
          return;
        }
        // The outcome went with its repository: nothing left to retry.
        if (!app().gitBatchOutcome) return;
        app().gitLocks = std::move(*found);
        app().gitBatchOpen = false;
        // Also without locks: both buttons go through the same dialog.
        app().requestConfirm("retry-batch-locks");
        app().refresh();
      });
}

void BatchPart::retryBatchFailed() {
  if (retryRefused(app())) return;
  const std::string repoID = retryRepo(app());
  const std::string action = app().gitBatchOutcome->Action;
  auto discards = app().services.Discards();
  auto staging = app().services.Staging();
  if (action == "discard" ? !discards : !staging) return;
  std::vector<std::string> paths = app().gitBatchOutcome->Failed;
  app().gitBatchOpen = false;
  app().gitLocks.clear();
  app().gitBatchOp = "retry";

  struct retried {
    model::BatchOutcome outcome;
    std::vector<model::Snapshot> snapshots;
  };
  auto result = std::make_shared<retried>();
  app().background(
      "git.batch.retry", TaskKind::Normal,
      [recovery = app().services.Recovery(), discards, staging, repoID, action,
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
      [this, repoID, result](const base::Err& err) {
        app().gitBatchOp.clear();
        if (!retryRepoShown(app(), repoID)) return;
        if (err) {
          // The earlier outcome stays for another try.
          app().gitOpFailed(err);
          return;
        }
        app().clearError();
        // Every snapshot of the retry, the newest as the target.
        app().setUndoTarget(repoID, std::move(result->snapshots));
        app().refreshGit();
        app().reportBatch(std::move(result->outcome));
      });
}

}  // namespace larkspire::views
