#include "views/app.h"

namespace larkspire::views {

void registerSplit(App& app) {
  // a split still running drops its result
  app.repoEvents.onClosed([&app] { app.closeSplitCommit(); });
}

}  // namespace larkspire::views
