#include "views/app.h"

namespace larkspire::views {

void registerBranchReview(App& app) {
  // a running review is cancelled, its binding dropped
  app.repoEvents.onClosed([&app] { app.closeBranchReviewOverlays(); });
  // a shown review checks again whether it still matches the branch
  app.repoEvents.onChanged([&app](const model::RepoChange& change) {
    if (change.refs) app.branchReviewRefsChanged();
  });
  app.commands.add(Command::BranchReview, [&app](const CommandArgs&) { app.openBranchReview(); });

  // The branch review of the shown repository; Escape and the backdrop
  // hide it and leave a running review going (its result still lands).
  app.dialogTable.add(
      DialogID::BranchReview, 40,
      [](const App& a) {
        return a.branchReviewOpen && a.gitRepo && a.gitRepo->ID == a.branchReviewRepoID;
      },
      [](App& a) { a.dismissBranchReview(); });
}

}  // namespace larkspire::views
