#include "locales/catalog_gen.h"
#include "views/hooks/hooks_part.h"
#include "views/hooks/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {

void registerHooks(HooksPart& part) {
  SessionPart& s = part.session();
  s.paletteSources.add(490, [&s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(paletteGroup::Branch, locales::WorkbenchHooks(), PaletteIcon::Terminal,
          [&s] { s.requests.ask(hooks::Open{}); });
  });
  s.repoEvents.onClosed([&part] { part.resetHooks(); });
  s.requests.handle<hooks::Open>([&part](const hooks::Open&) { part.openHooks(); });

  s.dialogTable.add(
      kHooksDialog, 420, [&part]() { return part.hooksOpen; }, [&part]() { part.closeHooks(); });
  // The editor's frame only hides it: its name and text stay until the
  // next read replaces them.
  s.dialogTable.add(
      kHookEditorDialog, 430, [&part]() { return part.hookEditorOpen; },
      [&part]() { part.closeHookEditor(); });
}

}  // namespace larkspire::views
