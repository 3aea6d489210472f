#include "views/app.h"

namespace larkspire::views {

void registerRewrites(App& app) {
  app.repoEvents.onClosed([&app] { app.resetRewrites(); });
  app.commands.add(Command::Rewrites, [&app](const CommandArgs&) { app.openRewrites(); });

  app.dialogTable.add(
      DialogID::Rewrites, 260, [](const App& a) { return a.rewritesOpen; },
      [](App& a) { a.closeRewrites(); });
}

}  // namespace larkspire::views
