#include "locales/catalog_gen.h"
#include "views/conflictai/events.h"
#include "views/conflicts/conflicts_part.h"
#include "views/conflicts/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

// The word the service takes for a side.
const std::string& choiceOf(conflicts::ResolveSide side) {
  switch (side) {
    case conflicts::ResolveSide::Ours:
      return model::resolve_choice::Ours;
    case conflicts::ResolveSide::Theirs:
      return model::resolve_choice::Theirs;
    case conflicts::ResolveSide::Both:
      break;
  }
  return model::resolve_choice::Both;
}

}  // namespace

void registerConflicts(ConflictsPart& part) {
  SessionPart& s = part.session();
  // the block resolver and the whole-file editor
  s.repoEvents.onClosed([&part] { part.resetConflicts(); });
  s.requests.handle<conflicts::OpenBlocks>(
      [&part](const conflicts::OpenBlocks& a) { part.openConflictBlocks(a.path); });
  s.requests.handle<conflicts::Resolve>(
      [&part](const conflicts::Resolve& r) { part.resolveConflictPath(r.path, choiceOf(r.side)); });
  // The three-way editor takes the place of both.
  s.requests.handle<conflicts::Close>([&part](const conflicts::Close&) {
    part.closeConflictBlocks();
    part.closeConflictEditor();
  });
  // The AI proposals read the open file and hand their block writes in.
  s.resolverFile = [&part] {
    if (!part.conflictOpen) return ConflictViewFile{};
    return ConflictViewFile{part.conflictPath, &part.conflictBlocks, &part.conflictDrafts};
  };
  s.events.on<conflictai::ProposalWritten>([&part, &s](const conflictai::ProposalWritten& written) {
    if (written.threeWay) return;
    const ConflictViewWrite& w = s.conflictViewWrite;
    part.adoptConflictResult(w.result, w.oldBlocks, w.oldDrafts);
    if (w.result.Resolved) s.ShowToast(locales::WorkbenchConflictResolved());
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
