#include "views/app.h"

namespace larkspire::views {

void registerThreeWay(App& app) {
  // a running task's result is dropped
  app.repoEvents.onClosed([&app] { app.resetThreeWay(); });
  app.commands.add(Command::ThreeWay, [&app](const CommandArgs& a) { app.openThreeWay(a.target); });
}

}  // namespace larkspire::views
