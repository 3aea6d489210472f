// The branches the chrome lists and creates: the branch popover's list and
// its "Create" field.

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/chrome/chrome_part.h"
#include "views/history/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {

namespace L = locales;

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
          s.requests.ask(history::ReconcileBranch{});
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
