// The branches the chrome lists and creates: the branch popover's list and
// its "Create" field.

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {

namespace L = locales;

void registerChrome(App& app) {
  app.repoEvents.onClosed([&app] { app.branchCreateOpen = false; });
  // The popover's list is gitBranches, which the Branches tab's load fills
  // and reloads whenever the refs move; this load stands in while no tab
  // registers its own.
  app.commands.add(Command::ReloadBranches, [&app](const CommandArgs&) { app.loadBranches(); });
  app.commands.add(Command::CreateBranch, [&app](const CommandArgs&) { app.createBranch(); });
  // The settings window's language select; an empty tag follows the system.
  app.commands.add(Command::SetLanguage,
                   [&app](const CommandArgs& a) { app.setLanguage(a.target); });
}

void ChromePart::loadBranches() {
  auto branches = app().services.Branches();
  if (!branches || !app().repoReady()) return;
  const std::string repoID = app().gitRepo->ID;
  app().gitBranchesLoad.start(
      app(), "git.branches", TaskKind::Quiet, repoID,
      [branches, repoID](const base::Context& ctx) { return branches->Branches(ctx, repoID); },
      [this](base::Result<std::vector<model::Branch>> got) {
        // A failed read keeps the list it had; the popover is no place for a banner.
        if (got) {
          app().gitBranches = std::move(*got);
          app().gitBranchesLoaded = true;
          app().commands.run(Command::ReconcileHistoryBranch);
        }
        app().refresh();
      });
  app().refresh();
}

void ChromePart::createBranch() {
  auto branches = app().services.Branches();
  const std::string name(base::TrimSpace(app().gitNewBranch));
  if (!branches || name.empty() || !app().repoReady()) return;
  model::BranchRequest req;
  req.RepoID = app().gitRepo->ID;
  req.Name = name;
  req.Start = "HEAD";
  app().background(
      "git.branch.create", TaskKind::Normal,
      [branches, req](const base::Context& ctx) { return branches->Branch(ctx, req); },
      [this, req](const base::Err& err) {
        if (err) {
          app().gitOpFailed(err);
          return;
        }
        if (!app().gitRepo || app().gitRepo->ID != req.RepoID) return;
        app().gitNewBranch.clear();
        app().toastMsg = L::WorkbenchBranchCreated(req.Name);
        // The popover's list is reloaded by the branch list's subscription.
        app().repoWritten({.refs = true});
      });
}

}  // namespace larkspire::views
