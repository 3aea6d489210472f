#include "views/app.h"

namespace larkspire::views {

void registerConflicts(App& app) {
  // the block resolver and the whole-file editor
  app.repoEvents.onClosed([&app] { app.resetConflicts(); });
  app.commands.add(Command::ConflictBlocks,
                   [&app](const CommandArgs& a) { app.openConflictBlocks(a.target); });
  app.commands.add(Command::ResolveConflict,
                   [&app](const CommandArgs& a) { app.resolveConflictPath(a.target, a.option); });
  // The three-way editor takes the place of both.
  app.commands.add(Command::CloseConflictBlocks, [&app](const CommandArgs&) {
    app.closeConflictBlocks();
    app.closeConflictEditor();
  });
  app.commands.add(Command::AdjacentConflict, [&app](const CommandArgs& a) {
    app.selectAdjacentConflict(a.number < 0 ? -1 : 1);
  });

  // The block resolver's frame keeps its blocks and drafts; the editor's
  // frame closes it without going back to the resolver.
  app.dialogTable.add(
      DialogID::ConflictBlocks, 230, [](const App& a) { return a.conflictOpen; },
      [](App& a) { a.closeConflictBlocks(); });
  app.dialogTable.add(
      DialogID::ConflictEditor, 240, [](const App& a) { return a.conflictEditorOpen; },
      [](App& a) { a.closeConflictEditor(); });
}

}  // namespace larkspire::views
