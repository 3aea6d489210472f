/*
 * Wires the bisect run part into its session. The palette entry only posts an Open request, and
 * the handler here turns that request into a call on the part. Closing the repository resets the
 * part.
 */
#include "locales/catalog_gen.h"
#include "views/bisectrun/bisectrun_part.h"
#include "views/bisectrun/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {

void registerBisectRun(BisectRunPart& part) {
  SessionPart& s = part.session();
  s.paletteSources.add(290, [&s](PaletteTable& t) {
    // With no repository open nothing is listed; a bare one still lists the action, refused with a
    // message.
    if (!repoOpen(s)) return;
    auto& c = t.add(paletteGroup::Git, locales::WorkbenchBisectRunAction(), PaletteIcon::Search,
                    [&s] { s.requests.ask(bisectrun::Open{}); });
    if (shownRepoBare(s)) PaletteTable::refuse(c, locales::ErrorsGitBare());
  });
  s.repoEvents.onClosed([&part] { part.resetBisectRun(); });
  s.requests.handle<bisectrun::Open>([&part](const bisectrun::Open&) { part.openBisectRun(); });
  s.requests.handle<bisectrun::Cancel>(
      [&part](const bisectrun::Cancel&) { part.cancelBisectRun(); });

  // The automated bisect: closing leaves a run going (the operation
  // banner offers its cancel).
  s.dialogTable.add(
      kBisectRunDialog, 490, [&part]() { return part.bisectRunOpen; },
      [&part]() { part.closeBisectRun(); });
}

}  // namespace larkspire::views
