/*
 * Drives the quick-open list from opening to the jump to a file. Opening clears the query and,
 * when a repository is set, loads its file names in the background into quickFiles and a
 * QuickRanker built over them. quickOpenRows() ranks those names against the query and the
 * repository's recent paths, and the selection methods work as indexes into its cached result.
 * Running a row records it as recent, closes the list, then either requests an editor or sets a
 * target for the Files tab.
 */
#include <algorithm>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/editors/requests.h"
#include "views/files/requests.h"
#include "views/quickopen/quickopen_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The folder quick-open paths are relative to: the top-level folder, else
// the opened one.
std::string topFolder(const model::Repo& repo) {
  // Folder names are literal: " repo" is a folder.
  return repo.GitRoot.empty() ? repo.Root : repo.GitRoot;
}

}  // namespace

// Turns a path relative to the top folder into one relative to the opened folder, or nothing when
// it lies outside. With gitRoot "/r" and root "/r/sub", "sub/inner.txt" gives "inner.txt" and
// "README.md" gives nullopt.
std::optional<std::string> treePathOf(std::string_view gitRoot, std::string_view root,
                                      std::string_view path) {
  const std::string top = base::CleanPath(gitRoot.empty() ? root : gitRoot);
  const std::string opened = base::CleanPath(root.empty() ? gitRoot : root);
  if (opened == top) return std::string(path);
  // The added "/" keeps "/repo2" from counting as inside "/repo"; a top of "/" is exempt because
  // "//" would match no folder.
  if (top != "/" && !opened.starts_with(top + "/")) return std::nullopt;
  // The opened folder relative to the top, with a trailing "/".
  const std::string below = opened.substr(top == "/" ? 1 : top.size() + 1) + "/";
  if (!path.starts_with(below) || path.size() == below.size()) return std::nullopt;
  return std::string(path.substr(below.size()));
}

void QuickOpenPart::openQuickOpen() {
  quickQuery.clear();
  quickSelected = 0;
  quickMove = false;
  quickErr.clear();
  quickOpen = true;
  if (session().gitRepo && !session().gitRepo->ID.empty()) {
    loadQuickFiles();
  } else {
    quickFiles.reset();
    quickRanker.reset();
    quickRepoID.clear();
    quickLoading = false;
    quickErr = L::QuickOpenNoRepo();
  }
  session().refresh();
}

void QuickOpenPart::closeQuickOpen() {
  quickOpen = false;
  settleQuickOpen();
  session().refresh();
}

// Does nothing while quickOpen is set, so callers must clear that flag first.
void QuickOpenPart::settleQuickOpen() {
  if (quickOpen || !quickLoading) return;
  quickLoad.cancel();  // a result that was already on its way is dropped too
  quickLoading = false;
}

void QuickOpenPart::loadQuickFiles() {
  if (!session().services().Files || !session().gitRepo || session().gitRepo->ID.empty()) {
    quickLoading = false;
    quickErr = L::QuickOpenNoRepo();
    return;
  }
  const std::string id = session().gitRepo->ID;
  quickRepoID = id;
  quickLoading = true;
  quickErr.clear();
  // Dropped for another repository, the result changes nothing.
  quickLoad.start(
      session(), "files.quick-open", TaskKind::Quiet, id,
      [files = session().services().Files, id](const base::Context& ctx) {
        return files->QuickFiles(ctx, id);
      },
      [this](base::Result<QuickFileList> got) {
        quickLoading = false;
        // A cancelled load is not shown as an error, and the list and ranker already held stay as
        // they are.
        if (!got && apperr::Is(got.error(), apperr::codes::Cancelled)) return;
        if (!got) {
          quickFiles.reset();
          quickRanker.reset();
          quickErr = errorText(got.error());
        } else {
          quickFiles = std::move(*got);
          // A ranker over this same list is kept, because it holds the folded characters and last
          // matches that make the next query cheaper.
          if (!quickRanker || quickRanker->files() != quickFiles) {
            quickRanker = std::make_unique<QuickRanker>(quickFiles);
          }
        }
        session().refresh();
      });
}

const std::vector<quickRow>& QuickOpenPart::quickOpenRows() {
  if (!quickErr.empty() || !quickFiles || quickFiles->empty()) {
    quickRankKey.clear();
    quickRankRows.clear();
    return quickRankRows;
  }
  std::string key = quickRepoID;
  for (const std::string& part :
       {quickQuery, std::to_string(quickFiles->size()), std::to_string(quickLoad.generation()),
        std::to_string(quickRecentsRevision)}) {
    // Without a separator, query "a1" over 2 files and query "a" over 12 would both contribute
    // "a12" to the key.
    key += '\0';
    key += part;
  }
  if (key == quickRankKey) return quickRankRows;
  if (!quickRanker || quickRanker->files() != quickFiles) {
    quickRanker = std::make_unique<QuickRanker>(quickFiles);
  }
  static const std::vector<std::string> none;
  auto recent = quickRecents.find(quickRepoID);
  quickRankRows = quickRanker->rank(
      quickQuery, recent == quickRecents.end() ? none : recent->second, kQuickRowLimit);
  quickRankKey = std::move(key);
  return quickRankRows;
}

void QuickOpenPart::setQuickQuery(std::string text) {
  if (text == quickQuery) return;
  quickQuery = std::move(text);
  quickSelected = 0;
  quickMove = true;
  session().refresh();
}

void QuickOpenPart::moveQuickSelection(int delta) {
  const auto n = static_cast<int>(quickOpenRows().size());
  if (n == 0) return;
  // The selection stops at the ends instead of wrapping: with 5 rows, moving by 1 from row 4 stays
  // at 4.
  quickSelected = std::clamp(quickSelected + delta, 0, n - 1);
  quickMove = true;
  session().refresh();
}

void QuickOpenPart::selectQuickRow(int row) {
  const auto n = static_cast<int>(quickOpenRows().size());
  if (row < 0 || row >= n) return;
  quickSelected = row;
  session().refresh();
}

void QuickOpenPart::rememberQuickRecent(std::string_view rawID, std::string_view rawPath) {
  const std::string id(rawID);
  const std::string path(rawPath);  // file names are literal
  if (id.empty() || path.empty()) return;
  std::vector<std::string>& list = quickRecents[id];
  // Removing the old entry first makes this a move to the front: remembering c in [a, b, c] gives
  // [c, a, b].
  std::erase(list, path);
  list.insert(list.begin(), path);
  if (list.size() > kQuickRecentMax) list.resize(kQuickRecentMax);
  // The revision is part of the key in quickOpenRows(), so the next call ranks again with the new
  // order.
  ++quickRecentsRevision;
}

void QuickOpenPart::quickOpenRun(bool inEditor) {
  const std::vector<quickRow>& rows = quickOpenRows();
  if (quickSelected < 0 || quickSelected >= static_cast<int>(rows.size())) return;
  // Copied because rows refers to the cache, which a later quickOpenRows() call may rewrite.
  const std::string path = rows[static_cast<size_t>(quickSelected)].Path;
  if (session().gitRepo) rememberQuickRecent(session().gitRepo->ID, path);
  quickOpen = false;
  settleQuickOpen();
  if (inEditor) {
    if (session().gitRepo) {
      session().requests.ask(editors::Open{base::JoinPath(topFolder(*session().gitRepo), path)});
    }
  } else {
    openFilesPathAt(path, 0);
  }
  session().refresh();
}

void QuickOpenPart::openFilesPathAt(std::string_view rawPath, int line) {
  const std::string path(rawPath);  // a listed name, taken literally
  if (path.empty()) return;
  FilesTarget target{path, {}, false, std::max(0, line)};
  if (session().gitRepo) {
    if (auto tree = treePathOf(session().gitRepo->GitRoot, session().gitRepo->Root, path)) {
      target.treePath = *tree;
      target.inTree = true;
    }
  }
  // The target is stored even for a file outside the opened folder; only the tree request below
  // depends on inTree.
  filesTarget = target;
  ++filesTargetRevision;
  session().showWorkbenchTab(WorkbenchTab::Files);
  if (target.inTree) {
    session().requests.ask(files::OpenAt{target.treePath, target.line});
  }
}

// Cancels whether or not the list is open, unlike settleQuickOpen(). The recent paths are left in
// place, keyed by repository id.
void QuickOpenPart::resetQuickOpen() {
  quickOpen = false;
  quickLoad.cancel();  // a load still running is dropped
  quickLoading = false;
  quickFiles.reset();
  quickRanker.reset();
  quickRepoID.clear();
  quickErr.clear();
  quickQuery.clear();
  quickSelected = 0;
  quickRankKey.clear();
  quickRankRows.clear();
  quickRows.clear();
}

}  // namespace larkspire::views
