// The branches the chrome lists and creates: the branch popover's list and
// its "Create" field.

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/chrome/chrome_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

namespace L = locales;

void registerChrome(ChromePart& part) {
  SessionPart& s = part.session();
  s.paletteSources.add(950, [&part](PaletteTable& t) {
    t.add(paletteGroup::Preferences, L::SettingsLanguage(), PaletteIcon::Globe,
          [&part] { part.toggleLocale(); });
  });
  s.repoEvents.onClosed([&s] { s.branchCreateOpen = false; });
  // The popover's list is gitBranches, which the Branches tab's load fills
  // and reloads whenever the refs move; this load stands in while no tab
  // registers its own.
  s.commands.add(Command::ReloadBranches, [&part](const CommandArgs&) { part.loadBranches(); });
  s.commands.add(Command::CreateBranch, [&part](const CommandArgs&) { part.createBranch(); });
  // The settings window's language select; an empty tag follows the system.
  s.commands.add(Command::SetLanguage,
                 [&part](const CommandArgs& a) { part.setLanguage(a.target); });
}

void ChromePart::loadBranches() {
  SessionPart& s = session();
  auto branches = s.services.Branches();
  if (!branches || !s.repoReady()) return;
  const std::string repoID = s.gitRepo->ID;
  s.gitBranchesLoad.start(
      s, "git.branches", TaskKind::Quiet, repoID,
      [branches, repoID](const base::Context& ctx) { return branches->Branches(ctx, repoID); },
      [this](base::Result<std::vector<model::Branch>> got) {
        SessionPart& s = session();
        // A failed read keeps the list it had; the popover is no place for a banner.
        if (got) {
          s.gitBranches = std::move(*got);
          s.gitBranchesLoaded = true;
          s.commands.run(Command::ReconcileHistoryBranch);
        }
        s.refresh();
      });
  s.refresh();
}

void ChromePart::createBranch() {
  SessionPart& s = session();
  auto branches = s.services.Branches();
  const std::string name(base::TrimSpace(s.gitNewBranch));
  if (!branches || name.empty() || !s.repoReady()) return;
  model::BranchRequest req;
  req.RepoID = s.gitRepo->ID;
  req.Name = name;
  req.Start = "HEAD";
  s.background(
      "git.branch.create", TaskKind::Normal,
      [branches, req](const base::Context& ctx) { return branches->Branch(ctx, req); },
      [this, req](const base::Err& err) {
        SessionPart& s = session();
        if (err) {
          s.gitOpFailed(err);
          return;
        }
        if (!s.gitRepo || s.gitRepo->ID != req.RepoID) return;
        s.gitNewBranch.clear();
        s.toastMsg = L::WorkbenchBranchCreated(req.Name);
        // The popover's list is reloaded by the branch list's subscription.
        s.repoWritten({.refs = true});
      });
}

}  // namespace larkspire::views
