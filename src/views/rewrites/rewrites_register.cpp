#include "locales/catalog_gen.h"
#include "views/rewrites/rewrites_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

void registerRewrites(RewritesPart& part) {
  SessionPart& s = part.session();
  s.paletteSources.add(450, [&s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(paletteGroup::Branch, locales::WorkbenchRewrites(), PaletteIcon::History,
          [&s] { s.commands.run(Command::Rewrites); });
  });
  s.repoEvents.onClosed([&part] { part.resetRewrites(); });
  s.commands.add(Command::Rewrites, [&part](const CommandArgs&) { part.openRewrites(); });

  s.dialogTable.add(
      DialogID::Rewrites, 260, [&part](const App&) { return part.rewritesOpen; },
      [&part](App&) { part.closeRewrites(); });
}

}  // namespace larkspire::views
