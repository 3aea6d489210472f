#include "views/app.h"

namespace larkspire::views {

void registerPalette(App& app) {
  registerPaletteSources(app);
  ListState& list = app.paletteList;
  list.Selected = &app.paletteSelected;
  list.Count = [&app] { return static_cast<int>(app.paletteRows.size()); };
  list.KeyOf = [&app](int i) { return paletteRowKey(app.paletteRows, i); };
  list.LabelOf = [&app](int i) {
    const paletteRow& r = app.paletteRows[static_cast<size_t>(i)];
    return r.isHeader() ? r.header : r.cmd.label;
  };

  app.dialogTable.add(
      DialogID::CommandPalette, 110, [](const App& a) { return a.paletteOpen; },
      [](App& a) { a.paletteOpen = false; });
}

}  // namespace larkspire::views
