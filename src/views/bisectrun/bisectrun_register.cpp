#include "locales/catalog_gen.h"
#include "views/bisectrun/bisectrun_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

void registerBisectRun(BisectRunPart& part) {
  SessionPart& s = part.session();
  s.paletteSources.add(290, [&s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    auto& c = t.add(paletteGroup::Git, locales::WorkbenchBisectRunAction(), PaletteIcon::Search,
                    [&s] { s.commands.run(Command::BisectRun); });
    if (shownRepoBare(s)) PaletteTable::refuse(c, locales::ErrorsGitBare());
  });
  s.repoEvents.onClosed([&part] { part.resetBisectRun(); });
  s.commands.add(Command::BisectRun, [&part](const CommandArgs&) { part.openBisectRun(); });
  s.commands.add(Command::CancelBisectRun, [&part](const CommandArgs&) { part.cancelBisectRun(); });

  // The automated bisect: closing leaves a run going (the operation
  // banner offers its cancel).
  s.dialogTable.add(
      kBisectRunDialog, 490, [&part]() { return part.bisectRunOpen; },
      [&part]() { part.closeBisectRun(); });
}

}  // namespace larkspire::views
