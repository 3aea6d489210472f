#include "views/branches/branches_memory.h"

#include <string>
#include <utility>

#include "views/branches/branches_part.h"
#include "views/branches/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {

void registerBranchesMemory(BranchesPart& part) {
  SessionPart& s = part.session();
  s.repoMemory.add<BranchesMemory>(
      [&part, &s] {
        BranchesMemory m{
            .Branches = std::move(s.gitBranches),
            .Loaded = s.gitBranchesLoaded,
            .ReadAt =
                s.gitBranchesLoaded ? s.gitBranchesReadAt : model::RepoChangeClock::time_point{},
            .Selected = s.gitBranchSelected,
            .Search = s.gitBranchSearch,
            .Commits = std::move(part.gitBranchCommits),
            .Total = s.gitBranchTotal,
            // a read still running is not kept: the way back reads again
            .DetailFor = part.gitBranchLoading ? std::nullopt : part.gitBranchDetailFor,
        };
        // The moved-from lists start the next repository empty.
        s.gitBranches.clear();
        part.gitBranchCommits.clear();
        return m;
      },
      [&part, &s](BranchesMemory m) {
        s.gitBranches = std::move(m.Branches);
        s.gitBranchesLoaded = m.Loaded;
        s.gitBranchesReadAt = m.ReadAt;
        s.gitBranchSelected = m.Selected;
        s.gitBranchSearch = std::move(m.Search);
        part.rebuildBranchRows();  // the rows and their selection follow the list
        part.gitBranchCommits = std::move(m.Commits);
        s.gitBranchTotal = m.Total;
        part.gitBranchDetailFor = std::move(m.DetailFor);
      });
  // A repository shown without its list (opened afresh, or remembered
  // without one read) loads it for a screen that shows it.
  s.repoEvents.onShown([&s](const std::string&) {
    if (s.gitBranches.empty() || !s.gitBranchesLoaded) s.askOnShownRepo(branches::Reload{});
  });
}

}  // namespace larkspire::views
