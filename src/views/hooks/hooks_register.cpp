#include "views/app.h"

namespace larkspire::views {

void registerHooks(App& app) {
  app.repoEvents.onClosed([&app] { app.resetHooks(); });
  app.commands.add(Command::Hooks, [&app](const CommandArgs&) { app.openHooks(); });

  app.dialogTable.add(
      DialogID::Hooks, 420, [](const App& a) { return a.hooksOpen; },
      [](App& a) { a.closeHooks(); });
  // The editor's frame only hides it: its name and text stay until the
  // next read replaces them.
  app.dialogTable.add(
      DialogID::HookEditor, 430, [](const App& a) { return a.hookEditorOpen; },
      [](App& a) { a.closeHookEditor(); });
}

}  // namespace larkspire::views
