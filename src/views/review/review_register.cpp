#include "views/app.h"

namespace larkspire::views {

void registerReview(App& app) {
  // the modal and its results; a running review goes on and its outcome is
  // dropped
  app.repoEvents.onClosed([&app] { app.closeReviewOverlays(); });

  // The change review: its frame only hides it; a running review goes
  // on and its outcome still lands.
  app.dialogTable.add(
      DialogID::Review, 30, [](const App& a) { return a.reviewOpen; },
      [](App& a) { a.dismissReview(); });
}

}  // namespace larkspire::views
