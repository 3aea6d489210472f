// Housekeeping that removes things in bulk, each after a confirmation:
// cleaning untracked files (after their snapshot) and deleting the local
// branches merged into HEAD.

#include <algorithm>
#include <memory>

#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {

namespace L = locales;

namespace {

bool cleanupRepoShown(const App& app, const std::string& id) {
  return app.gitRepo && app.gitRepo->ID == id;
}

// A repository is open and not opening.
bool repoIdle(const App& app) {
  return app.gitRepo && !app.gitRepo->Root.empty() && !app.gitOpening;
}

}  // namespace

void BatchPart::requestCleanUntracked() {
  if (!repoIdle(app()) || !app().gitStatus) return;
  const auto& changes = app().gitStatus->Changes;
  if (std::none_of(changes.begin(), changes.end(),
                   [](const model::Change& c) { return c.Untracked; })) {
    return;
  }
  app().requestConfirm("clean-untracked");
  app().refresh();
}

void BatchPart::runCleanUntracked() {
  if (!repoIdle(app()) || !app().services.Discards()) return;
  const std::string repoID = app().gitRepo->ID;
  auto result = std::make_shared<model::CleanResult>();
  app().background(
      "git.clean", TaskKind::Normal,
      [discards = app().services.Discards(), repoID, result](const base::Context& ctx) {
        *result = discards->CleanUntracked(ctx, repoID);
        return result->Err;
      },
      [this, repoID, result](const base::Err& err) {
        // Another repository is shown now: its snapshot stays in the store.
        if (!cleanupRepoShown(app(), repoID)) return;
        // A clean that failed after its snapshot may have removed files
        // already: the snapshot is the way back either way.
        if (!result->Snapshot.ID.empty()) app().setUndoTarget(repoID, {result->Snapshot});
        if (err) {
          app().gitOpFailed(err);
          return;
        }
        app().clearError();
        app().toastMsg = L::WorkbenchCleanUntrackedDone();
        app().refreshGit();
        app().loadGitDiff();
        app().refresh();
      });
}

void BatchPart::requestDeleteMergedBranches() {
  if (!repoIdle(app()) || app().gitBranches.empty()) return;
  app().requestConfirm("delete-merged-branches");
  app().refresh();
}

void BatchPart::deleteMergedBranches() {
  if (!repoIdle(app()) || !app().services.Branches()) return;
  const std::string repoID = app().gitRepo->ID;
  auto deleted = std::make_shared<size_t>(0);
  app().background(
      "git.branch.cleanup", TaskKind::Normal,
      [branches = app().services.Branches(), repoID,
       deleted](const base::Context& ctx) -> base::Err {
        auto names = branches->DeleteMergedBranches(ctx, repoID);
        if (!names) return names.error();
        *deleted = names->size();
        return nullptr;
      },
      [this, repoID, deleted](const base::Err& err) {
        if (!cleanupRepoShown(app(), repoID)) return;
        if (err) {
          app().reportError(err);
          app().refresh();
          return;
        }
        app().toastMsg = L::WorkbenchMergedBranchesDeleted(std::to_string(*deleted));
        app().clearError();
        app().repoWritten({.refs = true});
        // Reloads the doctor's findings when its panel is open.
        app().commands.run(Command::RepoDoctor);
        app().refresh();
      });
}

}  // namespace larkspire::views
