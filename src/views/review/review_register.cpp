#include "views/app.h"

namespace larkspire::views {

void registerReview(App& app) {
  // the modal and its results; a running review goes on and its outcome is
  // dropped
  app.repoEvents.onClosed([&app] { app.closeReviewOverlays(); });
}

}  // namespace larkspire::views
