/*
 * Searches the code of the workspace repositories and opens a match at its line.
 * startWorkspaceCodeSearch sends the trimmed query and options to the service and keeps the
 * matches. A match inside the open repository opens directly; otherwise it waits in
 * pendingCodeMatch until applyPendingCodeMatch gets a repository path that holds its folder, or
 * the time limit passes.
 */
#include <utility>

#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
#include "views/files/requests.h"
#include "views/repos/requests.h"
#include "views/session/project_paths.h"
#include "views/session/session_part.h"
#include "views/workspace/workspace_part.h"

namespace larkspire::views {
namespace {

size_t characters(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += base::DecodeRune(s, i).size) ++n;
  return n;
}

}  // namespace

// Two characters are the least, counted as decoded characters and not bytes: one accented letter
// of two bytes is too short, and so is a single letter with spaces round it.
bool workspaceCodeQueryReady(std::string_view query) {
  return characters(base::TrimSpace(query)) >= 2;
}

// Gives the file's path relative to root, where file is relative to folder. Root "/src/app",
// folder "/src/app/lib" and file "a.c" give "lib/a.c"; if the folder is the root, the file comes
// back unchanged. A folder outside root, or an empty root or folder, gives nothing.
std::optional<std::string> workspaceFileUnder(std::string_view root, std::string_view folder,
                                              std::string_view file) {
  if (root.empty() || folder.empty()) return std::nullopt;
  const std::string r = projectCleanPath(root);
  const std::string f = projectCleanPath(folder);
  if (f == r) return std::string(file);
  // The slash at the end keeps "/src/application" from passing as a folder under "/src/app". A
  // root of "/" already has it, and a second one would match nothing.
  const std::string prefix = r == "/" ? r : r + "/";
  if (!f.starts_with(prefix)) return std::nullopt;
  return f.substr(prefix.size()) + "/" + std::string(file);
}

void WorkspacePart::startWorkspaceCodeSearch() {
  SessionPart& s = session();
  const std::string query(base::TrimSpace(workspaceCodeQuery));
  if (!s.services().Workspace || !workspaceCodeQueryReady(query)) {
    workspaceCodeSearched = false;
    workspaceCodeErr.clear();
    s.refresh();
    return;
  }
  std::vector<std::string> paths = workspaceCatalogPaths();
  model::WorkspaceCodeSearchOptions opts;
  opts.Regex = workspaceCodeRegex;
  opts.CaseSensitive = workspaceCodeCase;
  opts.PathFilter = std::string(base::TrimSpace(workspaceCodePath));
  workspaceCodeSearched = true;
  workspaceCodeErr.clear();
  auto svc = s.services().Workspace;
  // A search still running is replaced; a cancelled one keeps the matches
  // shown.
  workspaceCodeLoad.start(
      s, "workspace.code.search", TaskKind::Quiet, "",
      [svc, paths = std::move(paths), query, opts](const base::Context& ctx) {
        return svc->WorkspaceCodeSearch(ctx, paths, query, opts);
      },
      [this](base::Result<model::WorkspaceCodeSearch> got) {
        SessionPart& s = session();
        workspaceCodeCancel = nullptr;
        if (got) {
          workspaceCode = std::move(*got);
          workspaceCodeErr.clear();
        } else if (!apperr::Is(got.error(), apperr::codes::Cancelled)) {
          // The matches of the previous search go, so they do not pass for results of the one that
          // failed.
          workspaceCode = {};
          workspaceCodeErr = errorText(got.error());
        }
        s.refresh();
      });
  if (workspaceCodeLoad.running()) {
    // No loaded flag is reset here as the other two reads do, because showing this tab does not
    // start a search.
    workspaceCodeCancel = [this] { workspaceCodeLoad.cancel(); };
  }
  s.refresh();
}

void WorkspacePart::openWorkspaceCodeMatch(const model::WorkspaceCodeMatch& match) {
  SessionPart& s = session();
  if (match.RepoPath.empty() || match.File.empty()) return;
  s.Navigate("/workbench");
  std::optional<std::string> file;
  // A folder inside the open repository is enough here, where a commit jump needs equal paths.
  if (s.gitRepo) file = workspaceFileUnder(s.gitRepo->Root, match.RepoPath, match.File);
  if (file) {
    pendingCodeMatch.reset();
    s.requests.ask(files::OpenAt{*file, match.Line});
  } else {
    pendingCodeMatch = workspaceCodeTarget{match.RepoPath, match.File, match.Line, workspaceNow()};
    s.requests.ask(repos::Open{match.RepoPath});
  }
  s.refresh();
}

void WorkspacePart::applyPendingCodeMatch(const std::string& path) {
  if (!pendingCodeMatch) return;
  if (workspaceJumpExpired(pendingCodeMatch->At, workspaceNow())) {
    pendingCodeMatch.reset();
    return;
  }
  // The repository opens at its top folder, which holds the searched folder.
  std::optional<std::string> file =
      workspaceFileUnder(path, pendingCodeMatch->Path, pendingCodeMatch->File);
  // The opened repository does not hold the folder, so the jump stays for a later open.
  if (!file) return;
  const int64_t line = pendingCodeMatch->Line;
  pendingCodeMatch.reset();
  session().requests.ask(files::OpenAt{*file, line});
}

// Only jumps to exactly this path are dropped; one waiting for another repository stays.
void WorkspacePart::dropWorkspaceJumps(const std::string& path) {
  if (pendingActivityCommit && projectPathsEqual(pendingActivityCommit->Path, path)) {
    pendingActivityCommit.reset();
  }
  if (pendingCodeMatch && projectPathsEqual(pendingCodeMatch->Path, path)) {
    pendingCodeMatch.reset();
  }
}

}  // namespace larkspire::views
