// The lock files a crashed git left behind: found, confirmed, cleared.

#include <memory>

#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {

namespace L = locales;

namespace {

bool showsRepo(const App& app, const std::string& repoID) {
  return app.gitRepo && app.gitRepo->ID == repoID;
}

}  // namespace

void WorkbenchPart::openLockRecovery() {
  auto recovery = app().services.Recovery();
  if (!recovery || !app().repoReady()) return;
  const std::string repoID = app().gitRepo->ID;
  auto found = std::make_shared<std::vector<model::GitLock>>();
  app().background(
      "git.locks", TaskKind::Normal,
      [recovery, repoID, found](const base::Context& ctx) -> base::Err {
        auto locks = recovery->Locks(ctx, repoID);
        if (!locks) return locks.error();
        *found = std::move(*locks);
        return nullptr;
      },
      [this, repoID, found](const base::Err& err) {
        if (!showsRepo(app(), repoID)) return;
        if (err) {
          app().gitOpFailed(err);
          return;
        }
        app().gitLocks = std::move(*found);
        if (app().gitLocks.empty()) {
          app().toastMsg = L::WorkbenchLockNone();
          app().refresh();
          return;
        }
        app().requestConfirm("clear-git-locks");
        app().refresh();
      });
}

void WorkbenchPart::clearGitLocks() {
  auto recovery = app().services.Recovery();
  if (!recovery || !app().repoReady()) return;
  const std::string repoID = app().gitRepo->ID;
  auto removed = std::make_shared<size_t>(0);
  app().background(
      "git.locks.clear", TaskKind::Normal,
      [recovery, repoID, removed](const base::Context& ctx) -> base::Err {
        model::ClearedLocks cleared = recovery->ClearLocks(ctx, repoID);
        *removed = cleared.Removed.size();
        return cleared.Err;
      },
      [this, repoID, removed](const base::Err& err) {
        if (!showsRepo(app(), repoID)) return;
        app().gitLocks.clear();
        if (err) {
          app().gitOpFailed(err);
          return;
        }
        app().clearError();
        app().toastMsg = *removed > 0 ? L::WorkbenchLockCleared(std::to_string(*removed))
                                      : L::WorkbenchLockNone();
        app().refreshGit();
      });
}

}  // namespace larkspire::views
