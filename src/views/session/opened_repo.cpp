/*
 * Resolves a path to a repository through the service, then turns the session over to the result.
 * The two steps share no state beyond the model::Repo handed from one to the other. The takeover
 * closes the old repository before storing the new one, then picks a tab, and finally loads the
 * file list if that tab is Files.
 */
#include "views/session/opened_repo.h"

#include "locales/catalog_gen.h"
#include "views/session/session_events.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

// A folder without Git metadata.
bool plainFolder(const model::Repo& r) {
  return r.GitDir.empty() && r.Branch.empty() && r.Head.empty() && !r.Bare && !r.Detached;
}

}  // namespace

base::Result<model::Repo> openRepository(service::RepositoriesAPI& repositories,
                                         const base::Context& ctx, std::string_view path) {
  auto opened = repositories.Open(ctx, path);
  // Opening /r/src with Root /r/src and GitRoot /r opens /r instead. If that second open fails,
  // its error replaces the first result.
  if (opened && !opened->Bare && !opened->GitRoot.empty() && opened->GitRoot != opened->Root) {
    opened = repositories.Open(ctx, opened->GitRoot);
  }
  return opened;
}

void takeOpenedRepo(SessionPart& s, const model::Repo& repo) {
  s.clearError();
  // Must precede the assignment to gitRepo: subscribers run while it still holds the old
  // repository.
  s.repoEvents.publishClosed();
  s.gitOpening = false;
  s.gitRepo = repo;
  if (auto repositories = s.services().Repositories()) repositories->Activate(repo.ID);

  if (auto it = s.repoMemory.find(repo.Root); it != s.repoMemory.end()) {
    const RepoRecord& m = it->second;
    if (m.HasTab && isWorkbenchTab(m.Tab)) {
      s.selectWorkbenchTab(m.Tab);
      if (m.Tab == WorkbenchTab::Changes)
        s.events.publish(session::ChangeToReselect{m.SelectedPath});
    }
  }
  s.noteRepoOpened();

  // Runs after the remembered tab is selected, so these cases override it.
  if (repo.Bare) {
    s.selectWorkbenchTab(WorkbenchTab::History);
    s.ShowToast(locales::WorkbenchBareTitle());
  } else if (repo.Root.empty() || plainFolder(repo)) {
    s.selectWorkbenchTab(WorkbenchTab::Files);  // a plain folder: its files
  }

  // The history, branch, stash, worktree and remote lists load themselves
  // when the repository is shown.
  if (s.workbenchTab() == WorkbenchTab::Files) s.reloadTabData(WorkbenchTab::Files);
}

}  // namespace larkspire::views
