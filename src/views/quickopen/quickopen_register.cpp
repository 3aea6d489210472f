/*
 * Connects quick open to its window. The palette command only posts the Open request, whose
 * handler opens the dialog; closing a repository resets the part, and the list state reads rows
 * and selection straight from it, so the part must outlive these callbacks.
 */
#include "locales/catalog_gen.h"
#include "views/quickopen/quickopen_part.h"
#include "views/quickopen/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {

void registerQuickOpen(QuickOpenPart& part) {
  SessionPart& s = part.session();
  s.paletteSources.add(700, [&s](PaletteTable& t) {
    // Without an open repository the palette gets no command; the request handler below has no
    // such check.
    if (!repoOpen(s)) return;
    t.add(
        paletteGroup::View, locales::QuickOpenCommand(), PaletteIcon::Search,
        [&s] { s.requests.ask(quickopen::Open{}); }, paletteKeys({"⌘", "P"}));
  });
  s.repoEvents.onClosed([&part] { part.resetQuickOpen(); });
  s.requests.handle<quickopen::Open>([&part](const quickopen::Open&) { part.openQuickOpen(); });
  ListState& list = part.quickList;
  list.Selected = &part.quickSelected;
  list.Count = [&part] { return static_cast<int>(part.quickRows.size()); };
  list.KeyOf = [&part](int i) { return part.quickRows[static_cast<size_t>(i)].Path; };
  list.LabelOf = [&part](int i) { return part.quickRows[static_cast<size_t>(i)].Path; };

  s.dialogTable.add(
      kQuickOpenDialog, 120, [&part]() { return part.quickOpen; },
      [&part]() { part.closeQuickOpen(); });
}

}  // namespace larkspire::views
