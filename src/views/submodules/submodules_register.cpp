#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(App& app) {
  using C = ConfirmIcon;
  app.confirmRows.add(
      {"remove-submodule", C::Trash, true,
       [](const App&) { return L::WorkbenchRemoveSubmoduleTitle(); },
       [](const App& a) { return L::WorkbenchRemoveSubmoduleMessage(a.confirmSubmodulePath); },
       [](const App&) { return L::WorkbenchRemoveSubmoduleNote(); },
       [](const App&) { return L::WorkbenchRemove(); }});
}

}  // namespace

void registerSubmodules(App& app) {
  app.repoEvents.onClosed([&app] { app.resetSubmodules(); });
  app.commands.add(Command::Submodules, [&app](const CommandArgs&) { app.openSubmodules(); });
  app.commands.add(Command::UpdateSubmodules,
                   [&app](const CommandArgs&) { app.updateSubmodules(); });
  addConfirmRows(app);
  app.confirmActions.add("remove-submodule", [](App& a) { a.removeSubmodule(); });

  app.dialogTable.add(
      DialogID::Submodules, 410, [](const App& a) { return a.submodulesOpen; },
      [](App& a) { a.closeSubmodules(); });
}

}  // namespace larkspire::views
