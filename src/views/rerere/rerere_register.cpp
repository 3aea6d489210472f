#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(App& app) {
  using C = ConfirmIcon;
  app.confirmRows.add(
      {"rerere-forget", C::Warning, true,
       [](const App&) { return L::WorkbenchRerereForgetTitle(); },
       [](const App& a) { return L::WorkbenchRerereForgetMessage(a.confirmRererePath); }, nullptr,
       [](const App&) { return L::WorkbenchRerereForgetAction(); }});
}

}  // namespace

void registerRerere(App& app) {
  app.repoEvents.onClosed([&app] { app.resetRerere(); });
  app.commands.add(Command::Rerere, [&app](const CommandArgs&) { app.openRerere(); });
  addConfirmRows(app);
  app.confirmActions.add("rerere-forget", [](App& a) { a.forgetRerere(a.confirmRererePath); });

  app.dialogTable.add(
      DialogID::Rerere, 250, [](const App& a) { return a.rerereOpen; },
      [](App& a) { a.closeRerere(); });
}

}  // namespace larkspire::views
