#include "locales/catalog_gen.h"
#include "views/session/session_part.h"
#include "views/submodules/submodules_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(SubmodulesPart& part, SessionPart& s) {
  using C = ConfirmIcon;
  s.confirmRows.add(
      {"remove-submodule", C::Trash, true, []() { return L::WorkbenchRemoveSubmoduleTitle(); },
       [&part]() { return L::WorkbenchRemoveSubmoduleMessage(part.confirmSubmodulePath); },
       []() { return L::WorkbenchRemoveSubmoduleNote(); }, []() { return L::WorkbenchRemove(); }});
}

}  // namespace

void registerSubmodules(SubmodulesPart& part) {
  SessionPart& s = part.session();
  s.paletteSources.add(350, [&s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(paletteGroup::Git, locales::WorkbenchUpdateSubmodules(), PaletteIcon::Refresh,
          [&s] { s.commands.run(Command::UpdateSubmodules); });
  });
  s.paletteSources.add(480, [&s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(paletteGroup::Branch, locales::WorkbenchSubmodules(), PaletteIcon::Layers,
          [&s] { s.commands.run(Command::Submodules); });
  });
  s.repoEvents.onClosed([&part] { part.resetSubmodules(); });
  s.commands.add(Command::Submodules, [&part](const CommandArgs&) { part.openSubmodules(); });
  s.commands.add(Command::UpdateSubmodules,
                 [&part](const CommandArgs& a) { part.updateSubmodule(a.target); });
  s.commands.add(Command::OpenSubmodule,
                 [&part](const CommandArgs& a) { part.openSubmodule(a.target); });
  s.commands.add(Command::CopySubmoduleUpdateCommand,
                 [&part](const CommandArgs& a) { part.copySubmoduleUpdateCommand(a.target); });
  addConfirmRows(part, s);
  s.confirmActions.add("remove-submodule", [&part]() { part.removeSubmodule(); });

  s.dialogTable.add(
      kSubmodulesDialog, 410, [&part]() { return part.submodulesOpen; },
      [&part]() { part.closeSubmodules(); });
}

}  // namespace larkspire::views
