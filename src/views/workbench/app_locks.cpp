// The lock files a crashed git left behind: found, confirmed, cleared.

#include <memory>
#include <utility>

#include "locales/catalog_gen.h"
#include "views/session/session_part.h"
#include "views/workbench/confirms.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {

namespace L = locales;

namespace {

// Completions ask this first, because another repository may have been opened while their task
// ran.
bool showsRepo(const SessionPart& app, const std::string& repoID) {
  return app.gitRepo && app.gitRepo->ID == repoID;
}

}  // namespace

void WorkbenchPart::openLockRecovery() {
  auto recovery = session().services().Recovery();
  if (!recovery || !session().repoReady()) return;
  const std::string repoID = session().gitRepo->ID;
  // The completion receives only an error, so the list travels in an object shared by both
  // lambdas.
  auto found = std::make_shared<std::vector<model::GitLock>>();
  session().background(
      "git.locks", TaskKind::Normal,
      [recovery, repoID, found](const base::Context& ctx) -> base::Err {
        auto locks = recovery->Locks(ctx, repoID);
        if (!locks) return locks.error();
        *found = std::move(*locks);
        return nullptr;
      },
      [this, repoID, found](const base::Err& err) {
        // Drops errors as well as results for a repository no longer shown.
        if (!showsRepo(session(), repoID)) return;
        if (err) {
          session().gitOpFailed(err);
          return;
        }
        // No dialog opens when there is nothing to clear.
        if (found->empty()) {
          session().ShowToast(L::WorkbenchLockNone());
          session().refresh();
          return;
        }
        // The list may be moved out, as nothing reads it after this.
        session().requestConfirm(workbench::ConfirmClearGitLocks{std::move(*found)});
        session().refresh();
      });
}

// Clears what the service finds now, not the list that was confirmed, since only the repository's
// ID is passed.
void WorkbenchPart::clearGitLocks() {
  auto recovery = session().services().Recovery();
  if (!recovery || !session().repoReady()) return;
  const std::string repoID = session().gitRepo->ID;
  auto removed = std::make_shared<size_t>(0);
  session().background(
      "git.locks.clear", TaskKind::Normal,
      [recovery, repoID, removed](const base::Context& ctx) -> base::Err {
        // The result carries an error beside the removed locks, so the count is stored before the
        // error is returned. After an error the completion does not show it.
        model::ClearedLocks cleared = recovery->ClearLocks(ctx, repoID);
        *removed = cleared.Removed.size();
        return cleared.Err;
      },
      [this, repoID, removed](const base::Err& err) {
        if (!showsRepo(session(), repoID)) return;
        if (err) {
          session().gitOpFailed(err);
          return;
        }
        session().clearError();
        // Zero is possible without an error, for example when the locks went away between the
        // search and this call.
        session().ShowToast(*removed > 0 ? L::WorkbenchLockCleared(std::to_string(*removed))
                                         : L::WorkbenchLockNone());
        // A lock removed lets the index and the refs be read and written again.
        session().repoWritten({.refs = true, .index = true});
      });
}

}  // namespace larkspire::views
