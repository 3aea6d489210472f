#include "views/app.h"

namespace larkspire::views {

void registerConflicts(App& app) {
  // the block resolver and the whole-file editor
  app.repoEvents.onClosed([&app] { app.resetConflicts(); });
  app.commands.add(Command::ConflictBlocks,
                   [&app](const CommandArgs& a) { app.openConflictBlocks(a.target); });
  app.commands.add(Command::ResolveConflict,
                   [&app](const CommandArgs& a) { app.resolveConflictPath(a.target, a.option); });
  app.commands.add(Command::AdjacentConflict, [&app](const CommandArgs& a) {
    app.selectAdjacentConflict(a.number < 0 ? -1 : 1);
  });
}

}  // namespace larkspire::views
