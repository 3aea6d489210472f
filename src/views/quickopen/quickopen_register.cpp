#include "views/app.h"

namespace larkspire::views {

void registerQuickOpen(App& app) {
  app.repoEvents.onClosed([&app] { app.resetQuickOpen(); });
  app.commands.add(Command::QuickOpen, [&app](const CommandArgs&) { app.openQuickOpen(); });
  ListState& list = app.quickList;
  list.Selected = &app.quickSelected;
  list.Count = [&app] { return static_cast<int>(app.quickRows.size()); };
  list.KeyOf = [&app](int i) { return app.quickRows[static_cast<size_t>(i)].Path; };
  list.LabelOf = [&app](int i) { return app.quickRows[static_cast<size_t>(i)].Path; };

  app.dialogTable.add(
      DialogID::QuickOpen, 120, [](const App& a) { return a.quickOpen; },
      [](App& a) { a.closeQuickOpen(); });
}

}  // namespace larkspire::views
