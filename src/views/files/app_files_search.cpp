// The Files tab's search: each edit cancels the running search (its result is
// dropped), 240 ms after the last one the search starts; the mode chip is
// saved in the settings.

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/files/files_part.h"
#include "views/session/session_events.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Runs a delayed search over the typed query. onFilesQueryChanged empties the old results and
// notes the time of the edit; maybeRunFilesSearch, given the current time, returns how long is
// still to wait or calls runFilesSearch, whose completion fills in the matches or the error.
// filesSearchPending links the steps: an edit sets it and a starting search clears it, so one edit
// gives at most one search. filesMatchesRevision goes up whenever the matches are replaced or
// emptied.
constexpr std::chrono::milliseconds kFilesSearchDelay{240};

}  // namespace

void FilesPart::onFilesQueryChanged(std::chrono::steady_clock::time_point now) {
  filesSearchAt = now;
  filesSearchLoad.cancel();
  const bool blank = base::TrimSpace(session().filesQuery).empty();
  // Loading is shown from the edit on, through the delay, so filesSearchBody does not report an
  // empty result before anything was searched.
  session().filesSearchLoading = !blank;
  filesSearchFailed = false;
  filesSearchError.clear();
  session().filesMatches.clear();
  ++filesMatchesRevision;
  filesSearchFiles = 0;
  filesSearchTruncated = false;
  filesMatchSelected = -1;
  filesSearchPending = !blank;
}

std::optional<std::chrono::milliseconds> FilesPart::maybeRunFilesSearch(
    std::chrono::steady_clock::time_point now) {
  if (base::TrimSpace(session().filesQuery).empty()) {
    filesSearchPending = false;
    session().filesSearchLoading = false;
    return std::nullopt;
  }
  if (!filesSearchPending) return std::nullopt;
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - filesSearchAt);
  // An edit at 0 ms asked about at 100 ms gives 140 ms to wait; from 240 ms on the search runs.
  if (since < kFilesSearchDelay) return kFilesSearchDelay - since;
  runFilesSearch();
  return std::nullopt;
}

void FilesPart::runFilesSearch() {
  const auto& repo = session().gitRepo;
  // filesSearchPending stays set on this return, so a later maybeRunFilesSearch tries again, for
  // example once the repository has opened.
  if (!session().services().Files || !repo || repo->Root.empty() || session().gitOpening) return;
  // The query is searched as typed (a name may end in a blank); a blank
  // query searches nothing.
  const std::string query = session().filesQuery;
  if (base::TrimSpace(query).empty()) {
    filesSearchPending = false;
    session().filesSearchLoading = false;
    session().filesMatches.clear();
    ++filesMatchesRevision;
    filesSearchFiles = 0;
    filesSearchTruncated = false;
    session().refresh();
    return;
  }
  filesSearchPending = false;
  session().filesSearchLoading = true;
  filesSearchFailed = false;
  filesSearchError.clear();

  model::FileSearchRequest req;
  req.RepoID = repo->ID;
  req.Query = query;
  req.Content = filesSearchContent;
  req.MaxResults = 500;
  filesSearchLoad.start(
      session(), "files.search", TaskKind::Quiet, req.RepoID,
      [files = session().services().Files, req](const base::Context& ctx) {
        return files->Search(ctx, req);
      },
      [this](base::Result<model::FileSearchResult> got) {
        session().filesSearchLoading = false;
        if (!got) {
          if (apperr::Is(got.error(), apperr::codes::Cancelled)) return;
          filesSearchFailed = true;
          filesSearchError = errorText(got.error());
          session().filesMatches.clear();
          ++filesMatchesRevision;
          session().refresh();
          return;
        }
        session().filesMatches = std::move(got->Matches);
        filesSearchFiles = got->Files;
        filesSearchTruncated = got->Truncated;
        filesMatchSelected = -1;
        ++filesMatchesRevision;
        session().refresh();
      });
}

void FilesPart::openFilesSearchHit(const model::FileMatch& hit) {
  // Selected at once, not when the load ends, so filesPreviewBody shows loading instead of an
  // empty pane meanwhile.
  filesSelectedPath = hit.Path;
  filesSelectedDir = false;
  loadFilesPreviewFrom(hit.Path, hit.Line, false);
  session().events.publish(session::QueueChoiceMade{});
  session().refresh();
}

void FilesPart::persistFilesSearchMode() {
  const int64_t mode = filesSearchContent ? 1 : 0;
  session().updateSettings([mode](config::Settings& s) -> base::Err {
    s.Git.FilesSearchMode = mode;
    return nullptr;
  });
}

void FilesPart::toggleFilesSearchMode(std::chrono::steady_clock::time_point now) {
  ensureFilesState();
  filesSearchContent = !filesSearchContent;
  persistFilesSearchMode();
  onFilesQueryChanged(now);
  // Backdated by a second, past the 240 ms delay, so the next maybeRunFilesSearch starts at once:
  // a mode switch is one step, not typing to wait out. It must follow onFilesQueryChanged, which
  // sets filesSearchAt to now.
  filesSearchAt = now - std::chrono::seconds(1);
  session().refresh();
}

std::vector<MenuItem> FilesPart::filesMatchMenu(int row) {
  // Covers -1, the value filesMatchSelected has for no selection, and a row left over from a
  // longer result.
  if (row < 0 || row >= static_cast<int>(session().filesMatches.size())) return {};
  const model::FileMatch& hit = session().filesMatches[static_cast<size_t>(row)];
  const std::string path = hit.Path;
  std::vector<MenuItem> items = filesPathMenu(path);
  // A name result is a whole file; a content result is opened at its line
  // through the preview instead.
  if (hit.Line <= 0 && session().editorMenu) {
    for (MenuItem& item : session().editorMenu(path, 0)) items.push_back(std::move(item));
  }
  return items;
}

int FilesPart::filesSearchBody() const {
  // Loading is tested first, since the matches may be empty then as well; 3 is left for no matches
  // and no error.
  if (session().filesSearchLoading) return 0;
  if (filesSearchFailed) return 1;
  if (!session().filesMatches.empty()) return 2;
  return 3;
}

bool FilesPart::filesSearchShown() const {
  return session().filesSearchLoading || !base::TrimSpace(session().filesQuery).empty();
}

}  // namespace larkspire::views
