/*
 * Connects the three-way editor to the session: the palette command asks for an open request,
 * whose handler opens the part, and the dialog table follows the part's open flag. Closing the
 * repository resets the part, and a written AI proposal replaces its result. The callbacks hold
 * the part and the session by reference, so both must outlive them.
 */
#include "locales/catalog_gen.h"
#include "views/conflictai/events.h"
#include "views/session/session_part.h"
#include "views/threeway/requests.h"
#include "views/threeway/threeway_part.h"

namespace larkspire::views {

void registerThreeWay(ThreeWayPart& part) {
  SessionPart& s = part.session();
  s.paletteSources.add(300, [&s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    auto& c = t.add(paletteGroup::Git, locales::WorkbenchThreeWay(), PaletteIcon::Merge,
                    [&s] { s.requests.ask(threeway::Open{s.gitSelectedPath()}); });
    // Without a selected path the command stays listed but refused, with a hint to select a file.
    if (s.gitSelectedPath().empty()) PaletteTable::refuse(c, locales::WorkbenchSelectFile());
  });
  // a running task's result is dropped
  s.repoEvents.onClosed([&part] { part.resetThreeWay(); });
  s.requests.handle<threeway::Open>(
      [&part](const threeway::Open& a) { part.openThreeWay(a.path); });
  // The AI proposals read the open file and hand their block writes in.
  s.threeWayFile = [&part] {
    // The pointers below lead into the part's own lists, so a closed editor hands out none.
    if (!part.threeWayOpen) return ConflictViewFile{};
    return ConflictViewFile{part.threeWayPath, &part.threeWayBlocks, &part.threeWayDrafts};
  };
  s.events.on<conflictai::ProposalWritten>([&part, &s](const conflictai::ProposalWritten& written) {
    if (!written.threeWay) return;
    const ConflictViewWrite& w = s.conflictViewWrite;
    part.adoptThreeWayResult(w.result, w.oldBlocks, w.oldDrafts);
  });

  s.dialogTable.add(
      kThreeWayDialog, 280, [&part]() { return part.threeWayOpen; },
      [&part]() { part.closeThreeWay(); });
}

}  // namespace larkspire::views
