#include "views/app.h"

namespace larkspire::views {

void registerBranchReview(App& app) {
  // a running review is cancelled, its binding dropped
  app.repoEvents.onClosed([&app] { app.closeBranchReviewOverlays(); });
  app.commands.add(Command::BranchReview, [&app](const CommandArgs&) { app.openBranchReview(); });
}

}  // namespace larkspire::views
