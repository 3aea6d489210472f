// The Files tab's tree: listings one folder at a time, each landing only
// while the tree still waits for its folder, late listings filed into their
// repository's memory, the rows, the selection, the badges and the menus.

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/files/confirms.h"
#include "views/files/files_memory.h"
#include "views/files/files_part.h"
#include "views/session/session_events.h"
#include "views/session/session_part.h"

namespace larkspire::views {

namespace L = locales;

// Neither flag is cleared by resetFilesState, so the search mode in use survives a change of
// repository and the saved one is read just once.
void FilesPart::ensureFilesState() {
  if (filesStateReady) return;
  filesStateReady = true;
  // the saved search mode, once per window
  if (!filesSearchModeLoaded) {
    filesSearchModeLoaded = true;
    filesSearchContent = session().settings().Git.FilesSearchMode == 1;
  }
}

// Leaves filesRepoID alone: the caller sets or clears it, as reloadFilesRoot does after each
// reset.
void FilesPart::resetFilesState() {
  // The listings on their way go on: the tree waits for none of them now,
  // and those of a repository no longer shown go into its memory.
  filesRows.clear();
  ++filesRowsRevision;
  filesSelected = -1;
  filesSelectedPath.clear();
  filesSelectedDir = false;
  filesExpanded.clear();
  filesChildren.clear();
  // Emptying this map is what makes landFilesListing drop the listings still on their way.
  filesDirLoading.clear();
  session().filesLoading = false;
  filesPendingPreview_.clear();
  // the preview
  filesPreview = {};
  filesPreviewDeleted = false;
  filesPreviewLoading = false;
  filesPreviewLine = 0;
  filesPreviewScroll = false;
  filesImage.reset();
  filesImageTooLarge = false;
  // the search
  session().filesQuery.clear();
  session().filesMatches.clear();
  ++filesMatchesRevision;
  filesMatchSelected = -1;
  session().filesSearchLoading = false;
  filesSearchFailed = false;
  filesSearchError.clear();
  filesSearchFiles = 0;
  filesSearchTruncated = false;
  filesSearchPending = false;
  filesTreeTruncated = false;
  // the internal clipboard
  filesClipboard.clear();
  filesClipboardCut = false;
  // badges belong to the repository
  dropFilesBadges();
  filesSearchLoad.cancel();
  cancelFilesPreview();
}

std::string FilesPart::filesPrefix() const {
  const auto& repo = session().gitRepo;
  if (!repo) return {};
  return filesRepoPrefix(repo->Root, repo->GitRoot);
}

// Starts the tree over but keeps filesExpanded and the selected path, so open folders and the
// selection come back as the listings land.
void FilesPart::relistFilesTree() {
  // Every folder is listed again; a listing still on its way is superseded.
  filesChildren.clear();
  // loadFilesDir returns early for a folder still marked here, so without this no fresh listing
  // would go out for it.
  filesDirLoading.clear();
  filesTreeTruncated = false;
  session().filesLoading = true;
  loadFilesDir("");
  // Collected first, so that filesExpanded is not being walked while the loads start.
  std::vector<std::string> open;
  for (const auto& [dir, on] : filesExpanded) {
    if (on && !dir.empty()) open.push_back(dir);
  }
  for (const std::string& dir : open) loadFilesDir(dir);
  // Nothing went out (no service): nothing is loading.
  session().filesLoading = !filesDirLoading.empty();
  rebuildFilesRows();
}

// Brings the tree in line with the open repository: no repository or a bare one leaves it empty,
// another repository resets it first, and the same one is only listed again.
void FilesPart::reloadFilesRoot() {
  const auto& repo = session().gitRepo;
  if (!repo || repo->Root.empty()) {
    resetFilesState();
    filesRepoID.clear();
    return;
  }
  // loadFilesDir sends nothing out while a repository opens, so a relist here would empty the tree
  // and fill nothing.
  if (session().gitOpening) return;
  if (repo->Bare) {
    resetFilesState();
    filesRepoID = repo->ID;
    return;
  }
  ensureFilesState();
  if (!session().services().Files) {
    session().filesLoading = false;
    return;
  }
  if (filesRepoID != repo->ID) {
    resetFilesState();
    ensureFilesState();
    filesRepoID = repo->ID;
  }
  relistFilesTree();
  session().refresh();
}

// Unlike relistFilesTree this keeps the listings of open folders. It does nothing for the tab's
// own writes, while another tab is shown, or when the tree belongs to another repository.
void FilesPart::followWorktreeChange() {
  SessionPart& s = session();
  if (filesOwnWrite_ || s.workbenchTab() != WorkbenchTab::Files || !s.gitRepo ||
      filesRepoID != s.gitRepo->ID || s.gitOpening) {
    return;
  }
  // Listed again in place: the rows stay until each new listing lands, so
  // the tree does not blink at every change. A closed folder's listing is
  // forgotten and taken afresh when it opens.
  std::erase_if(filesChildren, [&](const auto& entry) {
    // With "src" open and "docs" listed earlier but closed, "docs" is dropped while "src" and the
    // root "" stay.
    const auto open = filesExpanded.find(entry.first);
    return !entry.first.empty() && (open == filesExpanded.end() || !open->second);
  });
  std::vector<std::string> dirs = {""};
  for (const auto& [dir, on] : filesExpanded) {
    if (on && !dir.empty()) dirs.push_back(dir);
  }
  for (const std::string& dir : dirs) {
    filesDirLoading.erase(dir);  // a listing on its way may predate the change
    loadFilesDir(dir);
  }
  s.refresh();
}

// The root is the empty string. A folder already waited for is not asked for twice; a caller that
// wants a fresh listing clears its mark first.
void FilesPart::loadFilesDir(const std::string& dir) {
  const auto& repo = session().gitRepo;
  if (!session().services().Files || !repo || repo->Root.empty() || session().gitOpening) return;
  ensureFilesState();
  if (filesDirLoading.count(dir)) return;
  const std::string repoID = repo->ID;
  // Marked before the start, because landFilesListing accepts a listing only for a marked folder.
  filesDirLoading[dir] = true;
  session().filesLoading = true;
  auto files = session().services().Files;
  // The first function does the listing from its own copies of the service, id and folder; the
  // second lands the result in the tree, and the third takes one the tree no longer wants. Adding
  // map entries does not move existing ones, so a running Load stays where it is.
  filesListLoads[repoID][dir].start(
      session(), "files.list", TaskKind::Quiet, repoID,
      [files, repoID, dir](const base::Context& ctx) { return files->List(ctx, repoID, dir); },
      [this, dir](base::Result<model::FileListing> got) { landFilesListing(dir, std::move(got)); },
      [this, repoID, dir](base::Result<model::FileListing> got) {
        fileLateListing(repoID, dir, std::move(got));
      });
}

void FilesPart::fileLateListing(const std::string& repoID, const std::string& dir,
                                base::Result<model::FileListing> got) {
  // Shown still: a newer listing of the folder replaced this one.
  const auto& repo = session().gitRepo;
  // A failed late listing is dropped without a report. With no repository open, a good one is
  // still filed.
  if (!got || (repo && repo->ID == repoID)) return;
  // Another repository is open: its listing goes into its memory.
  session().repoMemory.slot<FilesMemory>().patch(repoID, [&](FilesMemory& m) {
    m.Children[dir] = got->Entries;
    // Clears the mark as a landing would; otherwise the restored tree would wait for this folder
    // and loadFilesDir would refuse to list it.
    m.DirLoading.erase(dir);
    m.Loading = !m.DirLoading.empty();
    if (got->Truncated) m.TreeTruncated = true;
  });
}

void FilesPart::landFilesListing(const std::string& dir, base::Result<model::FileListing> got) {
  // A reset or a relist since waits for this folder no more (a relist's own
  // listing replaced this one).
  if (!filesDirLoading.count(dir) || session().gitOpening) return;
  // The mark and the flag change before the rows are rebuilt, since rebuildFilesRows reads
  // filesLoading. With "" and "src" awaited, landing "" leaves it true and landing "src" turns it
  // false.
  filesDirLoading.erase(dir);
  session().filesLoading = !filesDirLoading.empty();
  if (!got) {
    // A cancelled listing is no error to show, and the rows stay as they are.
    if (apperr::Is(got.error(), apperr::codes::Cancelled)) return;
    session().reportError(got.error());
    rebuildFilesRows();
    return;
  }
  filesChildren[dir] = std::move(got->Entries);
  if (got->Truncated) filesTreeTruncated = true;
  rebuildFilesRows();
  // Runs after the rebuild, because the pending path's row tells whether it is a file.
  settleFilesPendingPreview();
  session().refresh();
}

// The selection is kept by path and its index found anew: if a new file above moves the selected
// row from 3 to 4, filesSelected becomes 4.
void FilesPart::rebuildFilesRows() {
  filesRows = buildFilesRows(filesChildren, filesExpanded);
  ++filesRowsRevision;
  filesSelected = -1;
  for (size_t i = 0; i < filesRows.size(); ++i) {
    if (filesRows[i].Path == filesSelectedPath) {
      filesSelected = static_cast<int>(i);
      filesSelectedDir = filesRows[i].Dir;
      break;
    }
  }
  // A path without a row is forgotten only once no listing is awaited and no preview is loading or
  // showing it. Until then the path stays while the index is -1.
  if (filesSelected < 0 && !session().filesLoading && !filesSelectedPath.empty() &&
      !filesPreviewLoading && filesPreview.Path != filesSelectedPath) {
    filesSelectedPath.clear();
    filesSelectedDir = false;
  }
}

// Closing removes only this folder's own mark, so open folders below it are open again when it
// reopens.
void FilesPart::toggleFilesDir(const std::string& dir) {
  ensureFilesState();
  auto it = filesExpanded.find(dir);
  if (it != filesExpanded.end() && it->second) {
    filesExpanded.erase(it);
    // Closing "src" with "src/a.cpp" selected moves the selection to "src". The added "/" keeps
    // "src2/a.cpp" from matching.
    if (filesSelectedPath == dir || filesSelectedPath.starts_with(dir + "/")) {
      filesSelectedPath = dir;
      filesSelectedDir = true;
      clearFilesPreview();
    }
  } else {
    filesExpanded[dir] = true;
    // A listing already held is shown again without a new read.
    if (!filesChildren.count(dir)) loadFilesDir(dir);
  }
  rebuildFilesRows();
  session().refresh();
}

void FilesPart::markFilesRow(int row) {
  if (row < 0 || row >= static_cast<int>(filesRows.size())) return;
  filesSelected = row;
  filesSelectedPath = filesRows[static_cast<size_t>(row)].Path;
  filesSelectedDir = filesRows[static_cast<size_t>(row)].Dir;
  // A row picked by hand takes the place of a preview left pending by a file operation.
  filesPendingPreview_.clear();
}

void FilesPart::selectFilesRow(int row) {
  if (row < 0 || row >= static_cast<int>(filesRows.size())) return;
  markFilesRow(row);
  if (filesSelectedDir) {
    clearFilesPreview();
    filesImageTooLarge = false;
  } else {
    session().events.publish(session::QueueChoiceMade{});
    loadFilesPreviewFrom(filesSelectedPath, 0, false);
  }
  session().refresh();
}

std::string FilesPart::filesParentDir() const {
  return filesParentOf(filesSelectedPath, filesSelectedDir);
}

void FilesPart::requestDeleteSelectedFile() {
  if (filesSelectedPath.empty()) return;
  // The path goes with the request, so a later change of selection does not alter what is being
  // confirmed.
  session().requestConfirm(files::ConfirmDeleteFiles{filesSelectedPath});
}

void FilesPart::selectFilesPath(const std::string& path, int64_t line) {
  if (!session().gitRepo || session().gitRepo->Root.empty()) return;
  session().selectWorkbenchTab(WorkbenchTab::Files);
  ensureFilesState();
  // Must come before the path and its folders are set, since a reset for another repository clears
  // both.
  if (filesRepoID != session().gitRepo->ID) {
    reloadFilesRoot();
  }
  // For "src/views/a.cpp" this opens "src" and "src/views", so that the file gets a row.
  for (const std::string& dir : filesAncestors(path)) filesExpanded[dir] = true;
  filesSelectedPath = path;
  filesSelectedDir = false;
  relistFilesTree();
  loadFilesPreviewFrom(path, line, false);
  session().refresh();
}

int FilesPart::filesTreeBody() const {
  if (session().gitRepo && session().gitRepo->Bare) return 3;
  // Rows win over loading, so a tree being listed again in place stays visible.
  if (!filesRows.empty()) return 0;
  if (session().filesLoading || session().gitOpening) return 1;
  return 2;
}

// An empty path gives the repository's root, itself empty when no repository is open.
std::string FilesPart::filesAbsPath(std::string_view rel) const {
  const std::string root = session().gitRepo ? session().gitRepo->Root : std::string();
  if (rel.empty()) return root;
  return base::JoinPath(root, rel);
}

std::vector<std::string> FilesPart::filesAbsPaths(const std::vector<std::string>& rel) const {
  std::vector<std::string> out;
  out.reserve(rel.size());
  for (const std::string& r : rel) out.push_back(filesAbsPath(r));
  return out;
}

// The items act on the selection at the time of the click, not on the one from when the menu was
// built.
std::vector<MenuItem> FilesPart::filesMoreMenu() {
  return {
      actionItem(L::WorkbenchFilesRename(), true,
                 [this]() {
                   if (!filesSelectedPath.empty()) openFilesPathDialog("rename");
                 }),
      actionItem(L::WorkbenchFilesDuplicate(), true, [this]() { duplicateSelectedFile(); }),
      actionItem(L::WorkbenchFilesCopy(), true, [this]() { copySelectedFiles(); }),
      actionItem(L::WorkbenchFilesCut(), true, [this]() { cutSelectedFiles(); }),
      actionItem(L::WorkbenchFilesPaste(), true, [this]() { pasteFilesClipboard(); }),
      MenuItem{},
      actionItem(L::WorkbenchFilesDelete(), true, [this]() { requestDeleteSelectedFile(); }),
  };
}

std::vector<MenuItem> FilesPart::filesRowMenu(int row) {
  if (row < 0 || row >= static_cast<int>(filesRows.size())) return {};
  // Marked first, because the items of filesMoreMenu and filesParentDir work from the selection.
  markFilesRow(row);
  const fileTreeRow r = filesRows[static_cast<size_t>(row)];
  const std::string at = r.Dir ? r.Path : filesParentDir();
  std::vector<MenuItem> items = {
      actionItem(L::WorkbenchFilesNewFile(), true,
                 [this, at]() { openFilesPathDialogAt("new-file", at); }),
      actionItem(L::WorkbenchFilesNewFolder(), true,
                 [this, at]() { openFilesPathDialogAt("new-folder", at); }),
      MenuItem{},
  };
  for (MenuItem& item : filesMoreMenu()) items.push_back(std::move(item));
  // The editor items are for files only, and are left out when no editorMenu is set.
  if (!r.Dir && session().editorMenu) {
    for (MenuItem& item : session().editorMenu(r.Path, 0)) items.push_back(std::move(item));
  }
  for (MenuItem& item : filesPathMenu(r.Path)) items.push_back(std::move(item));
  return items;
}

// Copying gives the path as passed in; revealing resolves it on click against the root of the
// repository open then.
std::vector<MenuItem> FilesPart::filesPathMenu(const std::string& path) {
  return {
      actionItem(L::WorkbenchCopyPath(), true, [this, path]() { session().copyToClipboard(path); }),
      actionItem(L::WorkbenchReveal(), true,
                 [this, path]() {
                   if (session().host()) session().host()->Reveal(filesAbsPath(path));
                 }),
  };
}

}  // namespace larkspire::views
