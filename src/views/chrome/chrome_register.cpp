// What the chrome registers: the palette's language entry and the settings
// window's language select.

#include "locales/catalog_gen.h"
#include "views/chrome/chrome_part.h"
#include "views/chrome/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {

namespace L = locales;

void registerChrome(ChromePart& part) {
  SessionPart& s = part.session();
  s.branchMenuOpen = [&part] { return part.branchPopoverOpen; };
  s.paletteSources.add(950, [&part](PaletteTable& t) {
    t.add(paletteGroup::Preferences, L::SettingsLanguage(), PaletteIcon::Globe,
          [&part] { part.toggleLocale(); });
  });
  // The settings window's language select; an empty tag follows the system.
  s.requests.handle<chrome::SetLanguage>(
      [&part](const chrome::SetLanguage& r) { part.setLanguage(r.tag); });
}

}  // namespace larkspire::views
