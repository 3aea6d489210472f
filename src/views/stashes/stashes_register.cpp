#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(App& app) {
  using C = ConfirmIcon;
  app.confirmRows.add({"drop-stash", C::Trash, true,
                       [](const App&) { return L::WorkbenchDropStashTitle(); },
                       [](const App& a) { return L::WorkbenchDropStashMessage(a.confirmStash); },
                       [](const App&) { return L::ModalSnapshotNote(); },
                       [](const App&) { return L::WorkbenchDrop(); }});
  app.confirmRows.add(
      {"drop-stashes", C::Trash, true, [](const App&) { return L::WorkbenchDropStashesTitle(); },
       [](const App& a) {
         return L::WorkbenchDropStashesMessage(confirmCount(a.confirmDiscardPaths.size()));
       },
       [](const App&) { return L::ModalSnapshotNote(); },
       [](const App&) { return L::WorkbenchDropStashesAction(); }});
  app.confirmRows.add({"stash-branch", C::Branch, false,
                       [](const App&) { return L::WorkbenchStashBranchTitle(); },
                       [](const App& a) {
                         return L::WorkbenchStashBranchMessage(
                             a.stashBranchName, a.selectedStash ? a.selectedStash->Ref : "");
                       },
                       [](const App&) { return L::WorkbenchStashBranchNote(); },
                       [](const App&) { return L::WorkbenchStashBranchAction(); }});
  app.confirmRows.add({"restore-stash-hunks", C::Undo, false,
                       [](const App& a) { return L::WorkbenchStashHunksTitle(a.confirmStash); },
                       [](const App& a) {
                         return L::WorkbenchStashRestoreHunksMessage(
                             confirmCount(a.confirmStashHunks), confirmCount(a.confirmStashFiles),
                             a.confirmStash);
                       },
                       [](const App&) { return L::ModalSnapshotNote(); },
                       [](const App&) { return L::WorkbenchStashHunksAction(); }});
}

}  // namespace

void registerStashes(App& app) {
  // the list, which follows the stashes; its filter belongs to the
  // repository left, whose memory keeps it for the way back
  app.commands.add(Command::ReloadStashes, [&app](const CommandArgs&) { app.reloadStashes(); });
  app.repoEvents.onChanged([&app](const model::RepoChange& change) {
    if (change.stashes) app.reloadStashes();
  });
  app.repoEvents.onClosed([&app] { app.gitStashSearch.clear(); });

  // the operations
  app.commands.add(Command::StashFile,
                   [&app](const CommandArgs& a) { app.createStashPath(a.target); });
  addConfirmRows(app);
  app.confirmActions.add("drop-stash", [](App& a) { a.dropStash(a.confirmStash); });
  app.confirmActions.add("drop-stashes", [](App& a) { a.dropStashes(a.confirmDiscardPaths); });

  // the detail
  app.confirmActions.add("stash-branch", [](App& a) { a.createStashBranch(); });
  app.confirmActions.add("restore-stash-hunks", [](App& a) { a.runRestoreStashHunks(); });

  // The stash detail's modals: closed, their fields stay for the next open.
  app.dialogTable.add(
      DialogID::StashBranch, 160, [](const App& a) { return a.stashBranchOpen; },
      [](App& a) { a.closeStashBranch(); });
  app.dialogTable.add(
      DialogID::StashHunks, 170, [](const App& a) { return a.stashHunksOpen; },
      [](App& a) { a.closeStashHunks(); });
}

}  // namespace larkspire::views
