// The Files tab's search: each edit cancels the running search (its result is
// dropped), 240 ms after the last one the search starts; the mode chip is
// saved in the settings.

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

constexpr std::chrono::milliseconds kFilesSearchDelay{240};

}  // namespace

void FilesPart::onFilesQueryChanged(std::chrono::steady_clock::time_point now) {
  filesSearchAt = now;
  filesSearchLoad.cancel();
  const bool blank = base::TrimSpace(app().filesQuery).empty();
  app().filesSearchLoading = !blank;
  filesSearchFailed = false;
  filesSearchError.clear();
  app().filesMatches.clear();
  ++filesMatchesRevision;
  filesSearchFiles = 0;
  filesSearchTruncated = false;
  filesMatchSelected = -1;
  filesSearchPending = !blank;
}

std::optional<std::chrono::milliseconds> FilesPart::maybeRunFilesSearch(
    std::chrono::steady_clock::time_point now) {
  if (base::TrimSpace(app().filesQuery).empty()) {
    filesSearchPending = false;
    app().filesSearchLoading = false;
    return std::nullopt;
  }
  if (!filesSearchPending) return std::nullopt;
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - filesSearchAt);
  if (since < kFilesSearchDelay) return kFilesSearchDelay - since;
  runFilesSearch();
  return std::nullopt;
}

void FilesPart::runFilesSearch() {
  const auto& repo = app().gitRepo;
  if (!app().services.Files || !repo || repo->Root.empty() || app().gitOpening) return;
  const std::string query(base::TrimSpace(app().filesQuery));
  if (query.empty()) {
    filesSearchPending = false;
    app().filesSearchLoading = false;
    app().filesMatches.clear();
    ++filesMatchesRevision;
    filesSearchFiles = 0;
    filesSearchTruncated = false;
    app().refresh();
    return;
  }
  filesSearchPending = false;
  app().filesSearchLoading = true;
  filesSearchFailed = false;
  filesSearchError.clear();

  model::FileSearchRequest req;
  req.RepoID = repo->ID;
  req.Query = query;
  req.Content = filesSearchContent;
  req.MaxResults = 500;
  filesSearchLoad.start(
      app(), "files.search", TaskKind::Quiet, req.RepoID,
      [files = app().services.Files, req](const base::Context& ctx) {
        return files->Search(ctx, req);
      },
      [this](base::Result<model::FileSearchResult> got) {
        app().filesSearchLoading = false;
        if (!got) {
          if (apperr::Is(got.error(), apperr::codes::Cancelled)) return;
          filesSearchFailed = true;
          filesSearchError = errorText(got.error());
          app().filesMatches.clear();
          ++filesMatchesRevision;
          app().refresh();
          return;
        }
        app().filesMatches = std::move(got->Matches);
        filesSearchFiles = got->Files;
        filesSearchTruncated = got->Truncated;
        filesMatchSelected = -1;
        ++filesMatchesRevision;
        app().refresh();
      });
}

void FilesPart::openFilesSearchHit(const model::FileMatch& hit) {
  filesSelectedPath = hit.Path;
  filesSelectedDir = false;
  loadFilesPreviewFrom(hit.Path, hit.Line, false);
  if (app().compactLayout) app().queueOpen = false;
  app().refresh();
}

void FilesPart::persistFilesSearchMode() {
  const int64_t mode = filesSearchContent ? 1 : 0;
  app().updateSettings([mode](config::Settings& s) -> base::Err {
    s.Git.FilesSearchMode = mode;
    return nullptr;
  });
}

void FilesPart::toggleFilesSearchMode(std::chrono::steady_clock::time_point now) {
  ensureFilesState();
  filesSearchContent = !filesSearchContent;
  persistFilesSearchMode();
  onFilesQueryChanged(now);
  filesSearchAt = now - std::chrono::seconds(1);
  app().refresh();
}

std::vector<MenuItem> FilesPart::filesMatchMenu(int row) {
  if (row < 0 || row >= static_cast<int>(app().filesMatches.size())) return {};
  const model::FileMatch& hit = app().filesMatches[static_cast<size_t>(row)];
  const std::string path = hit.Path;
  std::vector<MenuItem> items = {
      actionItem(L::WorkbenchCopyPath(), true, [path](App& a) { a.copyToClipboard(path); }),
      actionItem(L::WorkbenchReveal(), true,
                 [path](App& a) {
                   if (a.host) a.host->Reveal(a.filesAbsPath(path));
                 }),
  };
  // A name result is a whole file; a content result is opened at its line
  // through the preview instead.
  if (hit.Line <= 0) {
    for (MenuItem& item : app().fillEditorMenu(path, 0)) items.push_back(std::move(item));
  }
  return items;
}

int FilesPart::filesSearchBody() const {
  if (app().filesSearchLoading) return 0;
  if (filesSearchFailed) return 1;
  if (!app().filesMatches.empty()) return 2;
  return 3;
}

bool FilesPart::filesSearchShown() const {
  return app().filesSearchLoading || !base::TrimSpace(app().filesQuery).empty();
}

}  // namespace larkspire::views
