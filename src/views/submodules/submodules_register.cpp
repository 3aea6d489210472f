/*
 * Connects the submodules feature to its session. Palette entries and other features send
 * requests, whose handlers call the part; removal takes a longer path, from a confirmation row to
 * a confirm action that calls removeSubmodule. The callbacks hold references to the part and the
 * session, so both must outlive these tables.
 */
#include "locales/catalog_gen.h"
#include "views/session/session_part.h"
#include "views/submodules/confirms.h"
#include "views/submodules/requests.h"
#include "views/submodules/submodules_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(SessionPart& s) {
  using C = ConfirmIcon;
  s.confirmRows.add<submodules::ConfirmRemoveSubmodule>(
      {C::Trash, true, []() { return L::WorkbenchRemoveSubmoduleTitle(); },
       [&s]() {
         // The path is read from the pending confirmation when the text is built, so this may run
         // only while that confirmation is up.
         return L::WorkbenchRemoveSubmoduleMessage(
             s.confirming<submodules::ConfirmRemoveSubmodule>()->path);
       },
       []() { return L::WorkbenchRemoveSubmoduleNote(); }, []() { return L::WorkbenchRemove(); }});
}

}  // namespace

void registerSubmodules(SubmodulesPart& part) {
  SessionPart& s = part.session();
  s.paletteSources.add(350, [&s](PaletteTable& t) {
    // Tested each time the source runs, not at registration, so the entry follows the repository
    // being open or not.
    if (!repoOpen(s)) return;
    t.add(paletteGroup::Git, locales::WorkbenchUpdateSubmodules(), PaletteIcon::Refresh,
          [&s] { s.requests.ask(submodules::Update{}); });
  });
  s.paletteSources.add(480, [&s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(paletteGroup::Branch, locales::WorkbenchSubmodules(), PaletteIcon::Layers,
          [&s] { s.requests.ask(submodules::OpenList{}); });
  });
  // Clears the old repository's rows, form and busy flag, which late completions then leave alone.
  s.repoEvents.onClosed([&part] { part.resetSubmodules(); });
  s.requests.handle<submodules::OpenList>(
      [&part](const submodules::OpenList&) { part.openSubmodules(); });
  s.requests.handle<submodules::Update>(
      [&part](const submodules::Update& a) { part.updateSubmodule(a.path); });
  s.requests.handle<submodules::OpenAsRepository>(
      [&part](const submodules::OpenAsRepository& a) { part.openSubmodule(a.path); });
  s.requests.handle<submodules::CopyUpdateCommand>(
      [&part](const submodules::CopyUpdateCommand& a) { part.copySubmoduleUpdateCommand(a.path); });
  addConfirmRows(s);
  // Runs with the path stored in the confirmation, not with whatever row is selected by then.
  s.confirmActions.add<submodules::ConfirmRemoveSubmodule>(
      [&part](const submodules::ConfirmRemoveSubmodule& c) { part.removeSubmodule(c.path); });

  // The part's own flag decides whether the dialog shows, so closing must go through
  // closeSubmodules to lower it.
  s.dialogTable.add(
      kSubmodulesDialog, 410, [&part]() { return part.submodulesOpen; },
      [&part]() { part.closeSubmodules(); });
}

}  // namespace larkspire::views
