#include <memory>
#include <utility>

#include "apperr/error.h"
#include "base/strings.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

constexpr int64_t kActivityCap = 300;

void stopActivity(CancelFunc& slot) {
  if (!slot) return;
  CancelFunc cancel = std::move(slot);
  slot = nullptr;
  cancel();
}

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
  const uint64_t seq = ++workspaceActivitySeq;
  workspaceActivityLoading = true;
  workspaceActivityErr.clear();
  auto svc = a.services.Workspace;
  auto out = std::make_shared<model::WorkspaceActivity>();
  CancelFunc cancel = a.background(
      "workspace.activity", TaskKind::Quiet,
      [svc, paths = std::move(paths), query = std::move(query),
       out](const base::Context& ctx) -> base::Err {
        auto got = svc->WorkspaceActivity(ctx, paths, query, kActivityCap);
        if (!got) return got.error();
        *out = std::move(*got);
        return nullptr;
      },
      [this, seq, key, out](const base::Err& err) {
        if (workspaceActivitySeq != seq) return;
        App& a = app();
        workspaceActivityLoading = false;
        a.workspaceActivityCancel = nullptr;
        workspaceActivityLoaded = true;
        if (!err) {
          workspaceActivity = std::move(*out);
          workspaceActivityAt = workspaceNow();
          workspaceActivityPathsKey = key;
        } else if (apperr::Is(err, apperr::codes::Cancelled)) {
          workspaceActivityLoaded = false;
        } else {
          workspaceActivityErr = errorText(err);
        }
        a.refresh();
      });
  if (workspaceActivitySeq == seq && workspaceActivityLoading) {
    a.workspaceActivityCancel = std::move(cancel);
  }
}

void WorkspacePart::reloadWorkspaceActivity() {
  App& a = app();
  if (!a.services.Workspace) return;
  stopActivity(a.workspaceActivityCancel);
  loadWorkspaceActivity();
}

void WorkspacePart::refreshWorkspaceActivity() {
  App& a = app();
  if (!a.services.Workspace) return;
  workspaceActivityLoaded = false;
  reloadWorkspaceActivity();
  a.refresh();
}

void WorkspacePart::clearWorkspaceActivityQuery() {
  if (base::TrimSpace(workspaceActivityQuery).empty()) return;
  workspaceActivityQuery.clear();
  reloadWorkspaceActivity();
  app().refresh();
}

void WorkspacePart::setWorkspaceActivityQuery(std::string query) {
  if (query == workspaceActivityQuery) return;
  workspaceActivityQuery = std::move(query);
  reloadWorkspaceActivity();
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
