#include "views/app.h"

namespace larkspire::views {

void registerBisectRun(App& app) {
  app.repoEvents.onClosed([&app] { app.resetBisectRun(); });
  app.commands.add(Command::BisectRun, [&app](const CommandArgs&) { app.openBisectRun(); });

  // The automated bisect: closing leaves a run going (the operation
  // banner offers its cancel).
  app.dialogTable.add(
      DialogID::BisectRun, 490, [](const App& a) { return a.bisectRunOpen; },
      [](App& a) { a.closeBisectRun(); });
}

}  // namespace larkspire::views
