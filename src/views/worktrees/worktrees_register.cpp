#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(App& app) {
  using C = ConfirmIcon;
  app.confirmRows.add(
      {"remove-worktree", C::Trash, true,
       [](const App&) { return L::WorkbenchWorktreeRemoveTitle(); },
       [](const App& a) { return L::WorkbenchWorktreeRemoveMessage(a.confirmWorktree); }, nullptr,
       [](const App&) { return L::WorkbenchWorktreeRemove(); }});
  app.confirmRows.add({"remove-worktrees", C::Trash, true,
                       [](const App&) { return L::WorkbenchRemoveWorktreesTitle(); },
                       [](const App& a) {
                         return L::WorkbenchRemoveWorktreesMessage(
                             confirmCount(a.confirmDiscardPaths.size()));
                       },
                       [](const App&) { return L::WorkbenchRemoveWorktreesNote(); },
                       [](const App&) { return L::WorkbenchWorktreeRemove(); }});
}

}  // namespace

void registerWorktrees(App& app) {
  app.repoEvents.onClosed([&app] { app.resetWorktrees(); });
  app.commands.add(Command::ReloadWorktrees, [&app](const CommandArgs&) { app.reloadWorktrees(); });
  app.commands.add(Command::Worktrees, [&app](const CommandArgs&) { app.openWorktrees(); });
  app.commands.add(Command::WorktreeAtCommit,
                   [&app](const CommandArgs& a) { app.openWorktreeAtCommit(a.target); });
  addConfirmRows(app);
  app.confirmActions.add("remove-worktree", [](App& a) { a.removeWorktree(a.confirmWorktree); });
  app.confirmActions.add("remove-worktrees",
                         [](App& a) { a.removeWorktrees(a.confirmDiscardPaths); });

  app.dialogTable.add(
      DialogID::Worktrees, 390, [](const App& a) { return a.worktreesOpen; },
      [](App& a) { a.closeWorktrees(); });
  // The repair dialog, opened from the Worktrees dialog, lies above it.
  app.dialogTable.add(
      DialogID::WorktreeRepair, 400, [](const App& a) { return a.worktreeRepairOpen; },
      [](App& a) { a.closeWorktreeRepair(); });
}

}  // namespace larkspire::views
