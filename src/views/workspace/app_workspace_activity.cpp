/*
 * Reads the recent commits of the workspace repositories and jumps from a commit to its
 * repository. A refresh or a changed query calls loadWorkspaceActivity, whose done callback stores
 * the result with its time and path key. Opening a commit shows it at once if its repository is
 * open; otherwise it waits in pendingActivityCommit until applyPendingActivityCommit is given the
 * matching path.
 */
#include <utility>

#include "apperr/error.h"
#include "base/strings.h"
#include "views/history/requests.h"
#include "views/repos/requests.h"
#include "views/session/project_paths.h"
#include "views/session/session_part.h"
#include "views/workspace/workspace_part.h"

namespace larkspire::views {
namespace {

// The activity tab writes this number into its truncated note as text, so the two must change
// together.
constexpr int64_t kActivityCap = 300;

}  // namespace

// An age of exactly 30 seconds is still in time, 31 is too late. Jumps to code matches use the
// same limit.
bool workspaceJumpExpired(const base::Time& at, const base::Time& now) {
  return now.Sub(at) > std::chrono::seconds(30);
}

void WorkspacePart::loadWorkspaceActivity() {
  SessionPart& s = session();
  if (!s.services().Workspace) return;
  std::vector<std::string> paths = workspaceCatalogPaths();
  std::string query(base::TrimSpace(workspaceActivityQuery));
  std::string key = views::workspacePathsKey(paths);
  workspaceActivityErr.clear();
  auto svc = s.services().Workspace;
  workspaceActivityLoad.start(
      s, "workspace.activity", TaskKind::Quiet, "",
      [svc, paths = std::move(paths), query = std::move(query)](const base::Context& ctx) {
        return svc->WorkspaceActivity(ctx, paths, query, kActivityCap);
      },
      [this, key](base::Result<model::WorkspaceActivity> got) {
        SessionPart& s = session();
        workspaceActivityCancel = nullptr;
        workspaceActivityLoaded = true;
        if (got) {
          workspaceActivity = std::move(*got);
          workspaceActivityAt = workspaceNow();
          workspaceActivityPathsKey = key;
        } else if (apperr::Is(got.error(), apperr::codes::Cancelled)) {
          // A cancelled read leaves the flag down, so the tab reads again when shown. After
          // another failure the flag stays up and showing the tab does not retry.
          workspaceActivityLoaded = false;
        } else {
          workspaceActivityErr = errorText(got.error());
        }
        s.refresh();
      });
  // Leaving the page or the tab stops the read; the tab reads again when
  // shown.
  if (workspaceActivityLoad.running()) {
    workspaceActivityCancel = [this] {
      workspaceActivityLoad.cancel();
      workspaceActivityLoaded = false;
    };
  }
}

// Unlike the overview's refresh, this does not return while a read is running but starts a new
// one.
void WorkspacePart::refreshWorkspaceActivity() {
  SessionPart& s = session();
  if (!s.services().Workspace) return;
  workspaceActivityLoaded = false;
  loadWorkspaceActivity();
  s.refresh();
}

void WorkspacePart::clearWorkspaceActivityQuery() {
  if (base::TrimSpace(workspaceActivityQuery).empty()) return;
  workspaceActivityQuery.clear();
  loadWorkspaceActivity();
  session().refresh();
}

void WorkspacePart::setWorkspaceActivityQuery(std::string query) {
  if (query == workspaceActivityQuery) return;
  workspaceActivityQuery = std::move(query);
  loadWorkspaceActivity();
  session().refresh();
}

bool WorkspacePart::workspaceActivityIsStale() const {
  return workspaceStaleRule(workspaceActivityAt, workspaceActivityPathsKey,
                            views::workspacePathsKey(workspaceCatalogPaths()), workspaceNow());
}

void WorkspacePart::openWorkspaceActivityCommit(const model::WorkspaceActivityCommit& commit) {
  SessionPart& s = session();
  if (commit.Hash.empty() || commit.RepoPath.empty()) return;
  s.Navigate("/workbench");
  if (s.gitRepo && !s.gitRepo->Root.empty() &&
      projectPathsEqual(s.gitRepo->Root, commit.RepoPath)) {
    // An older jump still waiting is dropped, or it could fire later and replace the commit shown
    // now.
    pendingActivityCommit.reset();
    s.requests.ask(history::ShowCommit{commit.Hash});
  } else {
    // Stored before the open is asked for, so the target is in place however soon the repository
    // opens.
    pendingActivityCommit = workspaceActivityTarget{commit.RepoPath, commit.Hash, workspaceNow()};
    s.requests.ask(repos::Open{commit.RepoPath});
  }
  s.refresh();
}

void WorkspacePart::applyPendingActivityCommit(const std::string& path) {
  if (!pendingActivityCommit) return;
  if (workspaceJumpExpired(pendingActivityCommit->At, workspaceNow())) {
    pendingActivityCommit.reset();
    return;
  }
  // The opening of another repository leaves the jump waiting for its own, within the time limit.
  if (path.empty() || !projectPathsEqual(path, pendingActivityCommit->Path)) return;
  // Copied out first, because the reset destroys the stored target.
  const std::string hash = pendingActivityCommit->Hash;
  pendingActivityCommit.reset();
  session().requests.ask(history::ShowCommit{hash});
}

}  // namespace larkspire::views
