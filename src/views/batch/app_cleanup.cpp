// Housekeeping that removes things in bulk, each after a confirmation:
// cleaning untracked files (after their snapshot) and deleting the local
// branches merged into HEAD.

#include <algorithm>
#include <memory>

#include "locales/catalog_gen.h"
#include "views/batch/batch_part.h"
#include "views/batch/confirms.h"
#include "views/health/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {

namespace L = locales;

namespace {

bool cleanupRepoShown(const SessionPart& s, const std::string& id) {
  return s.gitRepo && s.gitRepo->ID == id;
}

// A repository is open and not opening.
bool repoIdle(const SessionPart& s) {
  return s.gitRepo && !s.gitRepo->Root.empty() && !s.gitOpening;
}

}  // namespace

void BatchPart::requestCleanUntracked() {
  if (!repoIdle(session()) || !session().gitStatus) return;
  const auto& changes = session().gitStatus->Changes;
  if (std::none_of(changes.begin(), changes.end(),
                   [](const model::Change& c) { return c.Untracked; })) {
    return;
  }
  session().requestConfirm(batch::ConfirmCleanUntracked{});
  session().refresh();
}

void BatchPart::runCleanUntracked() {
  if (!repoIdle(session()) || !session().services().Discards()) return;
  const std::string repoID = session().gitRepo->ID;
  auto result = std::make_shared<model::CleanResult>();
  session().background(
      "git.clean", TaskKind::Normal,
      [discards = session().services().Discards(), repoID, result](const base::Context& ctx) {
        *result = discards->CleanUntracked(ctx, repoID);
        return result->Err;
      },
      [this, repoID, result](const base::Err& err) {
        // Another repository is shown now: its snapshot stays in the store.
        if (!cleanupRepoShown(session(), repoID)) return;
        // A clean that failed after its snapshot may have removed files
        // already: the snapshot is the way back either way.
        if (!result->Snapshot.ID.empty()) session().setUndoTarget(repoID, {result->Snapshot});
        if (err) {
          session().gitOpFailed(err);
          return;
        }
        session().clearError();
        session().ShowToast(L::WorkbenchCleanUntrackedDone());
        session().repoWritten({.worktree = true});
        session().refresh();
      });
}

void BatchPart::requestDeleteMergedBranches() {
  // A list read and empty has nothing to delete; a list no screen has shown
  // yet is not read, and the service finds the merged branches itself.
  if (!repoIdle(session()) || (session().gitBranchesLoaded && session().gitBranches.empty()))
    return;
  session().requestConfirm(batch::ConfirmDeleteMergedBranches{});
  session().refresh();
}

void BatchPart::deleteMergedBranches() {
  if (!repoIdle(session()) || !session().services().Branches()) return;
  const std::string repoID = session().gitRepo->ID;
  auto deleted = std::make_shared<size_t>(0);
  session().background(
      "git.branch.cleanup", TaskKind::Normal,
      [branches = session().services().Branches(), repoID,
       deleted](const base::Context& ctx) -> base::Err {
        auto names = branches->DeleteMergedBranches(ctx, repoID);
        if (!names) return names.error();
        *deleted = names->size();
        return nullptr;
      },
      [this, repoID, deleted](const base::Err& err) {
        if (!cleanupRepoShown(session(), repoID)) return;
        if (err) {
          session().reportError(err);
          session().refresh();
          return;
        }
        session().ShowToast(L::WorkbenchMergedBranchesDeleted(std::to_string(*deleted)));
        session().clearError();
        session().repoWritten({.refs = true});
        // Reloads the doctor's findings when its panel is open.
        session().requests.ask(health::ReloadDoctor{});
        session().refresh();
      });
}

}  // namespace larkspire::views
