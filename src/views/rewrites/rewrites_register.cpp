#include "views/rewrites/rewrites_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

void registerRewrites(RewritesPart& part) {
  SessionPart& s = part.session();
  s.repoEvents.onClosed([&part] { part.resetRewrites(); });
  s.commands.add(Command::Rewrites, [&part](const CommandArgs&) { part.openRewrites(); });

  s.dialogTable.add(
      DialogID::Rewrites, 260, [&part](const App&) { return part.rewritesOpen; },
      [&part](App&) { part.closeRewrites(); });
}

}  // namespace larkspire::views
