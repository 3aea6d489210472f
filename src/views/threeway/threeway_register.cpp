#include "views/app.h"

namespace larkspire::views {

void registerThreeWay(App& app) {
  // a running task's result is dropped
  app.repoEvents.onClosed([&app] { app.resetThreeWay(); });
  app.commands.add(Command::ThreeWay, [&app](const CommandArgs& a) { app.openThreeWay(a.target); });

  app.dialogTable.add(
      DialogID::ThreeWay, 280, [](const App& a) { return a.threeWayOpen; },
      [](App& a) { a.closeThreeWay(); });
}

}  // namespace larkspire::views
