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
}

}  // namespace larkspire::views
