#include "locales/catalog_gen.h"
#include "views/clone/clone_part.h"
#include "views/clone/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {

void registerClone(ClonePart& part) {
  SessionPart& s = part.session();
  // The palette: cloning (with the repository commands) and a new repository
  // (with the preferences).
  s.paletteSources.add(110, [&s](PaletteTable& t) {
    t.add(paletteGroup::Repository, locales::WorkbenchClone(), PaletteIcon::Download, [&s] {
      s.requests.ask(clone::Open{});
      s.refresh();
    });
  });
  s.paletteSources.add(940, [&s](PaletteTable& t) {
    t.add(paletteGroup::Preferences, locales::WorkbenchNewRepository(), PaletteIcon::Plus,
          [&s] { s.requests.ask(clone::NewRepository{}); });
  });
  s.requests.handle<clone::Open>([&part](const clone::Open&) { part.openClone(); });
  s.requests.handle<clone::NewRepository>(
      [&part](const clone::NewRepository&) { part.NewRepository(); });

  // Dismissing the clone dialog while Git runs only hides it: the clone
  // goes on and still opens its result.
  s.dialogTable.add(
      kCloneDialog, 300, [&part]() { return part.cloneOpen; }, [&part]() { part.closeClone(); });
  s.dialogTable.add(
      kNewRepositoryDialog, 310, [&part]() { return part.initRepoOpen; },
      [&part]() { part.closeNewRepository(); });
}

}  // namespace larkspire::views
