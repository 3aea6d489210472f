/*
 * Hooks the palette up to the window: the theme command goes into the table of commands, the list
 * reads its rows and selection straight from the part, and the dialog and the open request act on
 * that same part. The callbacks hold the part by reference, so it must outlive them.
 */
#include "locales/catalog_gen.h"
#include "views/framework/window_events.h"
#include "views/palette/palette_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

void registerPalette(PalettePart& part) {
  SessionPart& s = part.session();
  s.paletteSources.add(960, [&part](PaletteTable& t) {
    t.add(paletteGroup::Preferences, locales::SettingsTheme(), PaletteIcon::Sun,
          [&part] { part.cyclePaletteTheme(); });
  });
  ListState& list = part.paletteList;
  list.Selected = &part.paletteSelected;
  list.Count = [&part] { return static_cast<int>(part.paletteRows.size()); };
  list.KeyOf = [&part](int i) { return paletteRowKey(part.paletteRows, i); };
  // Takes i from 0 to Count() - 1 only, while KeyOf accepts other numbers too.
  list.LabelOf = [&part](int i) {
    const paletteRow& r = part.paletteRows[static_cast<size_t>(i)];
    return r.isHeader() ? r.header : r.cmd.label;
  };

  s.dialogTable.add(
      kCommandPaletteDialog, 110, [&part]() { return part.paletteOpen; },
      [&part]() { part.paletteOpen = false; });
  s.events.on<framework::PaletteAsked>(
      [&part](const framework::PaletteAsked&) { part.showPalette(); });
}

}  // namespace larkspire::views
