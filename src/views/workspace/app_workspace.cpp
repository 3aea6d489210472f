/*
 * Picks the repositories of the workspace page and runs the overview read over them.
 * workspaceCatalogPaths makes the list, loadWorkspaceOverview hands it to the service in a task,
 * and the done callback stores the rows with their time and path key, which workspaceIsStale later
 * compares with the present. Showing the page or a tab starts a read only if none runs and none
 * has finished, and a tab change first stops the reads of the other tabs.
 */
#include <memory>
#include <set>
#include <utility>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/projects/requests.h"
#include "views/repos/requests.h"
#include "views/session/project_paths.h"
#include "views/session/session_part.h"
#include "views/workspace/workspace_part.h"

namespace larkspire::views {
namespace {

// The set holds at most this many repositories; the services read no more.
constexpr size_t kWorkspaceRepos = 30;
// A finished load older than this shows the stale note.
constexpr auto kWorkspaceStaleAfter = std::chrono::seconds(300);

// Takes the slot's cancel function, clears the slot, then calls it.
void stopWorkspaceLoad(CancelFunc& slot) {
  if (!slot) return;
  // The slot is emptied before the call, so whatever the cancel function sets off finds it empty
  // and a second stop does nothing.
  CancelFunc cancel = std::move(slot);
  slot = nullptr;
  cancel();
}

}  // namespace

// A zero time means nothing was loaded, so nothing is stale. The limit itself is still fresh: an
// age of 300 seconds passes, 301 does not. Below the limit a changed set of paths makes the data
// stale, unless no key was stored.
bool workspaceStaleRule(const base::Time& at, const std::string& key, const std::string& currentKey,
                        const base::Time& now) {
  if (at.IsZero()) return false;
  if (now.Sub(at) > kWorkspaceStaleAfter) return true;
  if (key.empty()) return false;
  return key != currentKey;
}

void WorkspacePart::openWorkspace() {
  session().Navigate("/workspace");
  session().refresh();
}

// The open repository comes first, then the recent ones, then the scanned ones that are not
// hidden, so the cap cuts from the end of that order. With an open root and 40 other distinct
// recent paths, the root and the first 29 of them fill the 30 places and no scanned path gets in.
std::vector<std::string> WorkspacePart::workspaceCatalogPaths() const {
  const SessionPart& s = session();
  std::vector<std::string> out;
  std::set<std::string> seen;  // cleaned forms, compared byte for byte
  auto take = [&](std::string_view raw) {
    const std::string path(base::TrimSpace(raw));
    if (path.empty() || out.size() >= kWorkspaceRepos) return;
    // The cleaned form only decides what is a duplicate; the list keeps the trimmed spelling that
    // came first.
    if (!seen.insert(projectCleanPath(path)).second) return;
    out.push_back(path);
  };
  if (s.gitRepo) {
    const std::string root(base::TrimSpace(s.gitRepo->Root));
    if (!root.empty()) {
      seen.insert(projectCleanPath(root));
      out.push_back(root);
    }
  }
  for (const auto& r : s.gitRecent()) {
    if (out.size() >= kWorkspaceRepos) return out;
    take(r.Path);
  }
  if (out.size() >= kWorkspaceRepos) return out;
  const auto& snap = s.projSnap();
  for (const auto& r : snap.Repos) {
    if (out.size() >= kWorkspaceRepos) break;
    if (projectPathHidden(r.Path, snap.Hidden)) continue;
    take(r.Path);
  }
  return out;
}

// A failed read also counts as loaded, so showing the page again does not retry it, while a
// cancelled one is read again. Tab 2 loads nothing here, as its search is started separately.
void WorkspacePart::prepareWorkspacePage() {
  SessionPart& s = session();
  s.requests.ask(projects::Scan{});
  if (workspaceTab < 0 || workspaceTab > 2) workspaceTab = 0;
  if (!s.services().Workspace) return;
  if (workspaceTab == 1) {
    if (!workspaceActivityLoading() && !workspaceActivityLoaded) loadWorkspaceActivity();
  } else if (workspaceTab == 0) {
    if (!workspaceLoading() && !workspaceLoaded) loadWorkspaceOverview();
  }
}

void WorkspacePart::onWorkspaceTabChange(int tab) {
  SessionPart& s = session();
  workspaceTab = tab < 0 || tab > 2 ? 0 : tab;
  switch (workspaceTab) {
    case 1:
      stopWorkspaceLoad(workspaceCancel);
      stopWorkspaceLoad(workspaceCodeCancel);
      if (!workspaceActivityLoading() && !workspaceActivityLoaded) loadWorkspaceActivity();
      break;
    case 2:
      stopWorkspaceLoad(workspaceCancel);
      stopWorkspaceLoad(workspaceActivityCancel);
      break;
    default:
      stopWorkspaceLoad(workspaceActivityCancel);
      stopWorkspaceLoad(workspaceCodeCancel);
      if (!workspaceLoading() && !workspaceLoaded) loadWorkspaceOverview();
      break;
  }
  s.refresh();
}

void WorkspacePart::openWorkspaceRepo(const std::string& path) {
  SessionPart& s = session();
  s.Navigate("/workbench");
  s.requests.ask(repos::Open{path});
  s.refresh();
}

// ---- overview -----------------------------------------------------------------

void WorkspacePart::loadWorkspaceOverview() {
  SessionPart& s = session();
  if (!s.services().Workspace) return;
  std::vector<std::string> paths = workspaceCatalogPaths();
  // Made before the paths move into the task, and stored only on success, so the stored key
  // describes the rows held.
  std::string key = views::workspacePathsKey(paths);
  workspaceErr.clear();
  auto svc = s.services().Workspace;
  workspaceOverviewLoad.start(
      s, "workspace.overview", TaskKind::Quiet, "",
      [svc, paths = std::move(paths)](const base::Context& ctx) {
        return svc->WorkspaceOverview(ctx, paths, static_cast<int64_t>(kWorkspaceRepos));
      },
      [this, key](base::Result<std::vector<model::WorkspaceRepo>> rows) {
        SessionPart& s = session();
        workspaceCancel = nullptr;
        workspaceLoaded = true;
        if (rows) {
          workspaceRows = std::move(*rows);
          workspaceAt = workspaceNow();
          workspacePathsKey = key;
        } else if (apperr::Is(rows.error(), apperr::codes::Cancelled)) {
          workspaceLoaded = false;
        } else {
          // The earlier rows, time and key stay as they were, so a failed read does not empty the
          // page.
          workspaceErr = errorText(rows.error());
        }
        s.refresh();
      });
  // What the window calls when it leaves the page or another tab shows: the
  // read stops, and the page reads again when it is shown.
  if (workspaceOverviewLoad.running()) {
    // Set only while the read runs: a slot filled after the finish would let the next tab change
    // mark loaded rows as not loaded.
    workspaceCancel = [this] {
      workspaceOverviewLoad.cancel();
      workspaceLoaded = false;
    };
  }
}

void WorkspacePart::refreshWorkspaceOverview() {
  SessionPart& s = session();
  if (!s.services().Workspace || workspaceLoading()) return;
  workspaceLoaded = false;
  loadWorkspaceOverview();
  s.refresh();
}

bool WorkspacePart::workspaceIsStale() const {
  return workspaceStaleRule(workspaceAt, workspacePathsKey,
                            views::workspacePathsKey(workspaceCatalogPaths()), workspaceNow());
}

std::vector<model::WorkspaceRepo> WorkspacePart::workspaceVisibleRows() const {
  return workspaceSortRows(workspaceFilter(workspaceRows, workspaceQuery), workspaceSort);
}

void WorkspacePart::setWorkspaceSort(workspaceSortMode mode) {
  workspaceSort = mode;
  session().refresh();
}

void WorkspacePart::setWorkspaceQuery(std::string query) {
  if (query == workspaceQuery) return;
  workspaceQuery = std::move(query);
  session().refresh();
}

}  // namespace larkspire::views
