#include <utility>

#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

size_t characters(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += base::DecodeRune(s, i).size) ++n;
  return n;
}

}  // namespace

bool workspaceCodeQueryReady(std::string_view query) {
  return characters(base::TrimSpace(query)) >= 2;
}

std::optional<std::string> workspaceFileUnder(std::string_view root, std::string_view folder,
                                              std::string_view file) {
  if (root.empty() || folder.empty()) return std::nullopt;
  const std::string r = projectCleanPath(root);
  const std::string f = projectCleanPath(folder);
  if (f == r) return std::string(file);
  const std::string prefix = r == "/" ? r : r + "/";
  if (!f.starts_with(prefix)) return std::nullopt;
  return f.substr(prefix.size()) + "/" + std::string(file);
}

void WorkspacePart::startWorkspaceCodeSearch() {
  App& a = app();
  const std::string query(base::TrimSpace(workspaceCodeQuery));
  if (!a.services.Workspace || !workspaceCodeQueryReady(query)) {
    workspaceCodeSearched = false;
    workspaceCodeErr.clear();
    a.refresh();
    return;
  }
  std::vector<std::string> paths = workspaceCatalogPaths();
  model::WorkspaceCodeSearchOptions opts;
  opts.Regex = workspaceCodeRegex;
  opts.CaseSensitive = workspaceCodeCase;
  opts.PathFilter = std::string(base::TrimSpace(workspaceCodePath));
  workspaceCodeSearched = true;
  workspaceCodeErr.clear();
  auto svc = a.services.Workspace;
  // A search still running is replaced; a cancelled one keeps the matches
  // shown.
  workspaceCodeLoad.start(
      a, "workspace.code.search", TaskKind::Quiet, "",
      [svc, paths = std::move(paths), query, opts](const base::Context& ctx) {
        return svc->WorkspaceCodeSearch(ctx, paths, query, opts);
      },
      [this](base::Result<model::WorkspaceCodeSearch> got) {
        App& a = app();
        a.workspaceCodeCancel = nullptr;
        if (got) {
          workspaceCode = std::move(*got);
          workspaceCodeErr.clear();
        } else if (!apperr::Is(got.error(), apperr::codes::Cancelled)) {
          workspaceCode = {};
          workspaceCodeErr = errorText(got.error());
        }
        a.refresh();
      });
  if (workspaceCodeLoad.running()) {
    a.workspaceCodeCancel = [this] { workspaceCodeLoad.cancel(); };
  }
  a.refresh();
}

void WorkspacePart::openWorkspaceCodeMatch(const model::WorkspaceCodeMatch& match) {
  App& a = app();
  if (match.RepoPath.empty() || match.File.empty()) return;
  a.Navigate("/workbench");
  std::optional<std::string> file;
  if (a.gitRepo) file = workspaceFileUnder(a.gitRepo->Root, match.RepoPath, match.File);
  if (file) {
    pendingCodeMatch.reset();
    a.commands.run(Command::OpenFileAt, CommandArgs{.target = *file, .number = match.Line});
  } else {
    pendingCodeMatch = workspaceCodeTarget{match.RepoPath, match.File, match.Line, workspaceNow()};
    a.openRepo(match.RepoPath);
  }
  a.refresh();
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
  if (!file) return;
  const int64_t line = pendingCodeMatch->Line;
  pendingCodeMatch.reset();
  app().commands.run(Command::OpenFileAt, CommandArgs{.target = *file, .number = line});
}

void WorkspacePart::dropWorkspaceJumps(const std::string& path) {
  if (pendingActivityCommit && projectPathsEqual(pendingActivityCommit->Path, path)) {
    pendingActivityCommit.reset();
  }
  if (pendingCodeMatch && projectPathsEqual(pendingCodeMatch->Path, path)) {
    pendingCodeMatch.reset();
  }
}

}  // namespace larkspire::views
