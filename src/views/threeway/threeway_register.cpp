#include "views/app.h"

namespace larkspire::views {

void registerThreeWay(App& app) {
  app.commands.add(Command::ThreeWay, [&app](const CommandArgs& a) { app.openThreeWay(a.target); });
}

}  // namespace larkspire::views
