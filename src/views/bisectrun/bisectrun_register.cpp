#include "views/app.h"

namespace larkspire::views {

void registerBisectRun(App& app) {
  app.repoEvents.onClosed([&app] { app.resetBisectRun(); });
  app.commands.add(Command::BisectRun, [&app](const CommandArgs&) { app.openBisectRun(); });
}

}  // namespace larkspire::views
