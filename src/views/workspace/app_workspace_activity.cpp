#include <utility>

#include "apperr/error.h"
#include "base/strings.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

constexpr int64_t kActivityCap = 300;

}  // namespace

bool workspaceJumpExpired(const base::Time& at, const base::Time& now) {
  return now.Sub(at) > std::chrono::seconds(30);
}

void WorkspacePart::loadWorkspaceActivity() {
  App& a = app();
  if (!a.services.Workspace) return;
  std::vector<std::string> paths = workspaceCatalogPaths();
  std::string query(base::TrimSpace(workspaceActivityQuery));
  std::string key = views::workspacePathsKey(paths);
  workspaceActivityErr.clear();
  auto svc = a.services.Workspace;
  workspaceActivityLoad.start(
      a, "workspace.activity", TaskKind::Quiet, "",
      [svc, paths = std::move(paths), query = std::move(query)](const base::Context& ctx) {
        return svc->WorkspaceActivity(ctx, paths, query, kActivityCap);
      },
      [this, key](base::Result<model::WorkspaceActivity> got) {
        App& a = app();
        a.workspaceActivityCancel = nullptr;
        workspaceActivityLoaded = true;
        if (got) {
          workspaceActivity = std::move(*got);
          workspaceActivityAt = workspaceNow();
          workspaceActivityPathsKey = key;
        } else if (apperr::Is(got.error(), apperr::codes::Cancelled)) {
          workspaceActivityLoaded = false;
        } else {
          workspaceActivityErr = errorText(got.error());
        }
        a.refresh();
      });
  // Leaving the page or the tab stops the read; the tab reads again when
  // shown.
  if (workspaceActivityLoad.running()) {
    a.workspaceActivityCancel = [this] {
      workspaceActivityLoad.cancel();
      workspaceActivityLoaded = false;
    };
  }
}

void WorkspacePart::refreshWorkspaceActivity() {
  App& a = app();
  if (!a.services.Workspace) return;
  workspaceActivityLoaded = false;
  loadWorkspaceActivity();
  a.refresh();
}

void WorkspacePart::clearWorkspaceActivityQuery() {
  if (base::TrimSpace(workspaceActivityQuery).empty()) return;
  workspaceActivityQuery.clear();
  loadWorkspaceActivity();
  app().refresh();
}

void WorkspacePart::setWorkspaceActivityQuery(std::string query) {
  if (query == workspaceActivityQuery) return;
  workspaceActivityQuery = std::move(query);
  loadWorkspaceActivity();
  app().refresh();
}

bool WorkspacePart::workspaceActivityIsStale() const {
  return workspaceStaleRule(workspaceActivityAt, workspaceActivityPathsKey,
                            views::workspacePathsKey(workspaceCatalogPaths()), workspaceNow());
}

void WorkspacePart::openWorkspaceActivityCommit(const model::WorkspaceActivityCommit& commit) {
  App& a = app();
  if (commit.Hash.empty() || commit.RepoPath.empty()) return;
  a.Navigate("/workbench");
  if (a.gitRepo && !a.gitRepo->Root.empty() &&
      projectPathsEqual(a.gitRepo->Root, commit.RepoPath)) {
    pendingActivityCommit.reset();
    a.showWorkbenchTab(2);
    a.loadCommitDetail(commit.Hash);
  } else {
    pendingActivityCommit = workspaceActivityTarget{commit.RepoPath, commit.Hash, workspaceNow()};
    a.openRepo(commit.RepoPath);
  }
  a.refresh();
}

void WorkspacePart::applyPendingActivityCommit(const std::string& path) {
  if (!pendingActivityCommit) return;
  if (workspaceJumpExpired(pendingActivityCommit->At, workspaceNow())) {
    pendingActivityCommit.reset();
    return;
  }
  if (path.empty() || !projectPathsEqual(path, pendingActivityCommit->Path)) return;
  const std::string hash = pendingActivityCommit->Hash;
  pendingActivityCommit.reset();
  app().workbenchTab = 2;
  app().loadCommitDetail(hash);
}

}  // namespace larkspire::views
