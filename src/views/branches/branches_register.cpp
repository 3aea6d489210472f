#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

void bindBranchList(App& app) {
  ListState& list = app.gitBranchList;
  list.Selected = &app.gitBranchRowSelected;
  list.Chosen = &app.gitBranchSelection;
  list.Count = [&app] { return static_cast<int>(app.gitBranchRows.size()); };
  list.KeyOf = [&app](int i) {
    const branchListRow& r = app.gitBranchRows[i];
    return r.header() ? "hdr:" + r.Header : r.Branch.Name;
  };
  list.LabelOf = [&app](int i) {
    const branchListRow& r = app.gitBranchRows[i];
    return r.header() ? r.Header : r.Branch.Name;
  };
}

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(App& app) {
  using C = ConfirmIcon;
  app.confirmRows.add(
      {"delete-branch", C::Trash, true, [](const App&) { return L::WorkbenchDeleteBranchTitle(); },
       [](const App& a) { return L::WorkbenchDeleteBranchMessage(a.confirmBranch); },
       [](const App&) { return L::ModalBranchNote(); },
       [](const App&) { return L::ActionDelete(); }});
  app.confirmRows.add({"delete-branches", C::Trash, true,
                       [](const App&) { return L::WorkbenchDeleteBranchesTitle(); },
                       [](const App& a) {
                         return L::WorkbenchDeleteBranchesMessage(
                             confirmCount(a.confirmDiscardPaths.size()));
                       },
                       [](const App&) { return L::WorkbenchDeleteBranchesNote(); },
                       [](const App&) { return L::WorkbenchDeleteBranchesAction(); }});
  app.confirmRows.add({"delete-remote-branch", C::Trash, true,
                       [](const App&) { return L::WorkbenchDeleteRemoteBranchTitle(); },
                       [](const App& a) {
                         return L::WorkbenchDeleteRemoteBranchMessage(a.confirmRemote + "/" +
                                                                      a.confirmBranch);
                       },
                       [](const App&) { return L::WorkbenchDeleteRemoteBranchNote(); },
                       [](const App&) { return L::WorkbenchDeleteRemoteBranchConfirm(); }});
  app.confirmRows.add({"delete-remote-branches", C::Trash, true,
                       [](const App&) { return L::WorkbenchDeleteRemoteBranchesTitle(); },
                       [](const App& a) {
                         return L::WorkbenchDeleteRemoteBranchesMessage(
                             confirmCount(a.confirmDiscardPaths.size()));
                       },
                       [](const App&) { return L::WorkbenchDeleteRemoteBranchesNote(); },
                       [](const App&) { return L::WorkbenchDeleteBranchesAction(); }});
  app.confirmRows.add({"delete-branch-and-remote", C::Trash, true,
                       [](const App&) { return L::WorkbenchDeleteBranchAndRemoteTitle(); },
                       [](const App& a) {
                         return L::WorkbenchDeleteBranchAndRemoteMessage(
                             a.confirmBranch, a.confirmRemote + "/" + a.confirmTag);
                       },
                       [](const App&) { return L::WorkbenchDeleteBranchAndRemoteNote(); },
                       [](const App&) { return L::WorkbenchDeleteBranchAndRemoteAction(); }});
}

}  // namespace

void registerBranches(App& app) {
  app.repoEvents.onClosed([&app] {
    app.closeBranchOverlays();
    // The filter was typed for the branches of the repository left, whose
    // memory keeps it for the way back.
    app.gitBranchSearch.clear();
  });
  // The list (the tab's and the branch popover's) shows every branch and
  // where it points.
  app.repoEvents.onChanged([&app](const model::RepoChange& change) {
    if (change.refs) app.reloadBranches();
  });
  // The list's own load replaces the chrome's: it also selects a branch and
  // loads its recent commits.
  app.commands.add(Command::ReloadBranches, [&app](const CommandArgs&) { app.reloadBranches(); });
  app.commands.add(Command::ReloadRemotes, [&app](const CommandArgs&) { app.reloadRemotes(); });
  app.commands.add(Command::SwitchBranch,
                   [&app](const CommandArgs& a) { app.switchBranch(a.target); });

  addConfirmRows(app);
  app.confirmActions.add("delete-branch", [](App& a) { a.deleteBranch(a.confirmBranch); });
  app.confirmActions.add("delete-branches",
                         [](App& a) { a.deleteBranches(a.confirmDiscardPaths); });
  app.confirmActions.add("delete-remote-branch",
                         [](App& a) { a.deleteRemoteBranch(a.confirmRemote, a.confirmBranch); });
  app.confirmActions.add("delete-remote-branches",
                         [](App& a) { a.deleteRemoteBranches(a.confirmDiscardPaths); });
  app.confirmActions.add("delete-branch-and-remote", [](App& a) {
    a.deleteBranchAndRemote(a.confirmBranch, a.confirmRemote, a.confirmTag);
  });

  bindBranchList(app);

  // The Branches tab's dialogs.
  app.dialogTable.add(
      DialogID::BranchCreate, 130, [](const App& a) { return a.branchCreateOpen; },
      [](App& a) { a.cancelCreateBranch(); });
  app.dialogTable.add(
      DialogID::BranchRename, 140, [](const App& a) { return a.branchRenameOpen; },
      [](App& a) { a.cancelRenameBranch(); });
  app.dialogTable.add(
      DialogID::MergePreview, 150, [](const App& a) { return a.mergePreviewOpen; },
      [](App& a) { a.closeMergePreview(); });
}

}  // namespace larkspire::views
