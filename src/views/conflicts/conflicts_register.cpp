#include "locales/catalog_gen.h"
#include "views/conflicts/conflicts_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

void registerConflicts(ConflictsPart& part) {
  SessionPart& s = part.session();
  // the block resolver and the whole-file editor
  s.repoEvents.onClosed([&part] { part.resetConflicts(); });
  s.commands.add(Command::ConflictBlocks,
                 [&part](const CommandArgs& a) { part.openConflictBlocks(a.target); });
  s.commands.add(Command::ResolveConflict,
                 [&part](const CommandArgs& a) { part.resolveConflictPath(a.target, a.option); });
  // The three-way editor takes the place of both.
  s.commands.add(Command::CloseConflictBlocks, [&part](const CommandArgs&) {
    part.closeConflictBlocks();
    part.closeConflictEditor();
  });
  // The AI proposals read the open file and hand their block writes in.
  s.resolverFile = [&part] {
    if (!part.conflictOpen) return ConflictViewFile{};
    return ConflictViewFile{part.conflictPath, &part.conflictBlocks, &part.conflictDrafts};
  };
  s.commands.add(Command::AdoptResolverWrite, [&part, &s](const CommandArgs&) {
    const ConflictViewWrite& w = s.conflictViewWrite;
    part.adoptConflictResult(w.result, w.oldBlocks, w.oldDrafts);
    if (w.result.Resolved) s.toastMsg = locales::WorkbenchConflictResolved();
    s.repoWritten({.index = true, .worktree = true});
  });

  // The block resolver's frame keeps its blocks and drafts; the editor's
  // frame closes it without going back to the resolver.
  s.dialogTable.add(
      kConflictBlocksDialog, 230, [&part]() { return part.conflictOpen; },
      [&part]() { part.closeConflictBlocks(); });
  s.dialogTable.add(
      kConflictEditorDialog, 240, [&part]() { return part.conflictEditorOpen; },
      [&part]() { part.closeConflictEditor(); });
}

}  // namespace larkspire::views
