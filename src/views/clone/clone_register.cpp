#include "views/app.h"

namespace larkspire::views {

void registerClone(App& app) {
  app.commands.add(Command::Clone, [&app](const CommandArgs&) { app.OpenClone(); });
  app.commands.add(Command::NewRepository, [&app](const CommandArgs&) { app.NewRepository(); });

  // Dismissing the clone dialog while Git runs only hides it: the clone
  // goes on and still opens its result.
  app.dialogTable.add(
      DialogID::Clone, 300, [](const App& a) { return a.cloneOpen; },
      [](App& a) { a.closeClone(); });
  app.dialogTable.add(
      DialogID::NewRepository, 310, [](const App& a) { return a.initRepoOpen; },
      [](App& a) { a.closeNewRepository(); });
}

}  // namespace larkspire::views
