#include "locales/catalog_gen.h"
#include "views/session/session_part.h"
#include "views/worktrees/worktrees_memory.h"
#include "views/worktrees/worktrees_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(SessionPart& s) {
  using C = ConfirmIcon;
  s.confirmRows.add({"remove-worktree", C::Trash, true,
                     []() { return L::WorkbenchWorktreeRemoveTitle(); },
                     [&s]() { return L::WorkbenchWorktreeRemoveMessage(s.confirmWorktree); },
                     nullptr, []() { return L::WorkbenchWorktreeRemove(); }});
  s.confirmRows.add(
      {"remove-worktrees", C::Trash, true, []() { return L::WorkbenchRemoveWorktreesTitle(); },
       [&s]() {
         return L::WorkbenchRemoveWorktreesMessage(confirmCount(s.confirmDiscardPaths.size()));
       },
       []() { return L::WorkbenchRemoveWorktreesNote(); },
       []() { return L::WorkbenchWorktreeRemove(); }});
}

}  // namespace

void registerWorktrees(WorktreesPart& part) {
  SessionPart& s = part.session();
  // The list shows the rows its filter leaves.
  ListState& list = part.gitWorktreeList;
  list.Selected = &part.gitWorktreeSelected;
  list.Chosen = &part.gitWorktreeSelection;
  list.Count = [&part] { return static_cast<int>(part.filteredWorktreeIndexes().size()); };
  list.KeyOf = [&part, &s](int i) {
    const std::vector<int> rows = part.filteredWorktreeIndexes();
    return s.gitWorktrees[static_cast<size_t>(rows[static_cast<size_t>(i)])].Path;
  };
  list.LabelOf = list.KeyOf;
  registerWorktreesMemory(part);
  s.paletteSources.add(470, [&s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(paletteGroup::Branch, locales::WorkbenchWorktrees(), PaletteIcon::Layers,
          [&s] { s.commands.run(Command::Worktrees); });
  });
  s.repoEvents.onClosed([&part] { part.resetWorktrees(); });
  s.commands.add(Command::ReloadWorktrees, [&part](const CommandArgs&) { part.reloadWorktrees(); });
  s.commands.add(Command::Worktrees, [&part](const CommandArgs&) { part.openWorktrees(); });
  s.commands.add(Command::OpenWorktreeTab,
                 [&part](const CommandArgs& a) { part.openWorktreeTab(a.target); });
  s.commands.add(Command::WorktreeAtCommit,
                 [&part](const CommandArgs& a) { part.openWorktreeAtCommit(a.target); });
  addConfirmRows(s);
  s.confirmActions.add("remove-worktree",
                       [&part, &s]() { part.removeWorktree(s.confirmWorktree); });
  s.confirmActions.add("remove-worktrees",
                       [&part, &s]() { part.removeWorktrees(s.confirmDiscardPaths); });

  s.dialogTable.add(
      kWorktreesDialog, 390, [&part]() { return part.worktreesOpen; },
      [&part]() { part.closeWorktrees(); });
  // The repair dialog, opened from the Worktrees dialog, lies above it.
  s.dialogTable.add(
      kWorktreeRepairDialog, 400, [&part]() { return part.worktreeRepairOpen; },
      [&part]() { part.closeWorktreeRepair(); });
}

}  // namespace larkspire::views
