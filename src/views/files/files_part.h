#pragma once

// The Files tab: the work tree listed one folder at a time with status
// badges, the preview pane (text with syntax colours, images, rendered
// Markdown, the HEAD copy of a deleted Markdown file), the search by name
// or content with its debounce, and the file operations with the internal
// file clipboard and the path dialog.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "model/files.h"
#include "model/history.h"
#include "model/status.h"
#include "views/framework/dialogs.h"
#include "views/framework/list_state.h"
#include "views/framework/load.h"
#include "views/framework/menu.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;
struct ImageSource;
class StatusReadShare;
class MarkdownImageCache;
// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kFilesPathDialog{"FilesPath"};

// The diff viewer's loader type: one image reference, decoded off the main
// thread.
using MarkdownImageLoader =
    std::function<base::Result<std::shared_ptr<const ImageSource>>(std::string_view ref)>;

// Status badge by tree path.
using FilesBadgeMap = std::unordered_map<std::string, std::string>;

// One visible row of the tree.
struct fileTreeRow {
  std::string Path;
  std::string Name;
  bool Dir = false;
  int Depth = 0;
  bool Symlink = false;
  bool operator==(const fileTreeRow&) const = default;
};

// ---- pure helpers (files_rows.cpp) -------------------------------------------

// The rows of the tree: depth first from the root, each folder's entries in
// listing order, expanded folders followed by their own rows.
std::vector<fileTreeRow> buildFilesRows(
    const std::map<std::string, std::vector<model::FileEntry>>& children,
    const std::map<std::string, bool>& expanded);

// The badges of the changes in status order: a change's own badge ("U" for a
// conflict, else its letter, "M" when it has none), and every folder above it
// the badge of the first change below it. Status paths are relative to the
// repository's top level; prefix is the opened folder relative to it (empty
// at the top level): only paths below it get badges, relative to it.
FilesBadgeMap buildFilesBadges(const std::vector<model::Change>& changes, std::string_view prefix);

// The opened folder relative to the repository's top level ("" when they are
// the same or the folder is not below it).
std::string filesRepoPrefix(std::string_view root, std::string_view gitRoot);

// The folder new entries go into for a selection.
std::string filesParentOf(std::string_view selectedPath, bool selectedDir);

// Every ancestor folder of path (each prefix before a "/"), shallowest first.
std::vector<std::string> filesAncestors(std::string_view path);

// The badge colour role of a badge.
enum class FilesBadgeTone { Muted, Danger, Accent, Warning, Success };
FilesBadgeTone filesBadgeTone(std::string_view badge);

// The extension checks of the preview.
// (isMarkdownPath and markdownImagePath are the diff viewer's.)
bool filesIsImagePath(std::string_view path);

// A file read from a commit as a preview opened at line.
model::FilePreview filePreviewFromCommit(const model::CommitFilePreview& file,
                                         std::string_view path, int64_t line);

// The path a draft of the path dialog submits: "\" as "/", blanks kept, one
// leading "./" removed.
std::string filesDraftPath(std::string_view draft);

// Whether the system clipboard's files still hold one of the held entries
// (also when it holds no files at all).
bool filesClipboardStillHeld(const std::vector<std::string>& clipboard,
                             const std::vector<std::string>& held);

// What a paste does, first that applies.
enum class FilesPasteRoad { MoveCut, ImportFiles, WriteImage, WriteText, CopyHeld, Empty };
struct FilesPastePlan {
  FilesPasteRoad road = FilesPasteRoad::Empty;
  bool dropCut = false;  // a cut no longer held is forgotten first
};
FilesPastePlan planFilesPaste(const std::vector<std::string>& clipboardFiles, bool hasImage,
                              bool hasText, const std::vector<std::string>& held, bool cut,
                              const std::vector<std::string>& heldAbs);

// Pasted image bytes as PNG: PNG passes through, any other decodable picture
// is re-encoded; empty when nothing decodes. Installed by the widget layer.
using PngEncoder = std::function<std::string(std::string_view bytes)>;

// A file's preview as read, with its picture decoded off the main thread.
struct filesPreviewLoaded {
  model::FilePreview Preview;
  std::shared_ptr<const ImageSource> Image;
};

struct FilesState {
  // ---- the tree ----
  std::string filesRepoID;
  std::vector<fileTreeRow> filesRows;
  uint64_t filesRowsRevision = 0;  // moves on with every rebuild of filesRows
  ListState filesList;
  int filesSelected = -1;
  std::string filesSelectedPath;
  bool filesSelectedDir = false;
  std::map<std::string, bool> filesExpanded;
  std::map<std::string, std::vector<model::FileEntry>> filesChildren;
  // The folders whose listing the tree waits for: a listing lands only while
  // its folder is here, so a reset or a relist drops the ones before it.
  std::map<std::string, bool> filesDirLoading;
  // One listing per repository and folder; a new listing of a folder stops
  // the one before. A listing of a repository no longer shown is filed into
  // its memory. Entries stay: a completion on its way holds its Load.
  std::map<std::string, std::map<std::string, Load<model::FileListing>>> filesListLoads;
  bool filesStateReady = false;
  bool filesTreeTruncated = false;
  // The badges of the status scanned at filesBadgesAt in filesBadgesRepo;
  // shared, so that the repository memory keeps them as they are and a
  // status read hands over the ones it built off the main thread.
  std::shared_ptr<const FilesBadgeMap> filesBadges;
  bool filesBadgesBuilt = false;
  base::Time filesBadgesAt;
  std::string filesBadgesRepo;

  // ---- the preview ----
  model::FilePreview filesPreview;
  bool filesPreviewLoading = false;
  int64_t filesPreviewLine = 0;
  bool filesPreviewScroll = false;
  // The file, or the HEAD copy of a deleted Markdown file; its generation is
  // what the preview's widgets key their rebuilds on.
  Load<filesPreviewLoaded> filesPreviewLoad;
  Load<model::HighlightedLines> filesHighlightLoad;  // the colours, after the text
  bool filesPreviewDeleted = false;
  std::shared_ptr<const ImageSource> filesImage;
  bool filesImageTooLarge = false;
  bool filesMarkdownRendered = false;
  std::string filesMarkdownOwner;

  // ---- the search (filesQuery, filesMatches, filesSearchLoading and
  // filesLoading are the session's: the queue's footer reports them too) ----
  bool filesSearchContent = false;
  bool filesSearchModeLoaded = false;
  std::chrono::steady_clock::time_point filesSearchAt;
  bool filesSearchPending = false;  // an edit waits for its search (the debounce)
  Load<model::FileSearchResult> filesSearchLoad;
  bool filesSearchFailed = false;
  std::string filesSearchError;
  int64_t filesSearchFiles = 0;
  bool filesSearchTruncated = false;
  ListState filesMatchList;
  int filesMatchSelected = -1;
  uint64_t filesMatchesRevision = 0;  // moves on with every new result list

  // ---- file operations ----
  bool filesPathDialogOpen = false;
  std::string filesPathDialogKind;
  std::string filesPathDraft;
  std::vector<std::string> filesClipboard;
  bool filesClipboardCut = false;
  PngEncoder pngEncoder;  // set by the widget layer
};

struct FilesPart : FilesState, SessionLink {
  // ---- tree (app_files_tree.cpp) ----------------------------------------------
  void ensureFilesState();
  void resetFilesState();
  void reloadFilesRoot();
  void loadFilesDir(const std::string& dir);
  void rebuildFilesRows();
  void toggleFilesDir(const std::string& dir);
  void selectFilesRow(int row);
  // Makes row the selection without loading a preview (a context menu).
  void markFilesRow(int row);
  std::string filesParentDir() const;

  // ---- badges (app_files_badges.cpp) ------------------------------------------
  // Builds the badges of the shown status unless a status read brought them.
  void ensureFilesBadges();
  // The badges shown; empty when none are built.
  const FilesBadgeMap& shownFilesBadges() const;
  // Forgets the badges; a large map is freed off the main thread.
  void dropFilesBadges();
  // The tab's share of a status read that starts now: while the tab shows
  // badges, the read builds the next ones beside it.
  std::shared_ptr<StatusReadShare> filesStatusShare();
  void requestDeleteSelectedFile();
  // Shows path in the tab: its folders expanded, the path selected and, for
  // a file, previewed at line (0: from the top).
  void selectFilesPath(const std::string& path, int64_t line);
  // The opened folder relative to the repository's top level.
  std::string filesPrefix() const;
  // The "More actions" menu and a row's context menu.
  std::vector<MenuItem> filesMoreMenu();
  std::vector<MenuItem> filesRowMenu(int row);
  // A path's "Copy path" and "Reveal" items.
  std::vector<MenuItem> filesPathMenu(const std::string& path);
  // The absolute path of a tree path.
  std::string filesAbsPath(std::string_view rel) const;
  std::vector<std::string> filesAbsPaths(const std::vector<std::string>& rel) const;
  // The tree's body: 0 rows, 1 loading, 2 empty, 3 bare.
  int filesTreeBody() const;

  // ---- preview (app_files_preview.cpp) ----------------------------------------
  // Stops the preview's load and its highlighting; what they would bring is
  // dropped.
  void cancelFilesPreview();
  // Clears the shown preview; a load still running is dropped.
  void clearFilesPreview();
  void loadFilesPreviewFrom(const std::string& path, int64_t line, bool fromRepoRoot);
  void loadDeletedMarkdownPreview(const std::string& path, int64_t line);
  // Colours the shown preview's lines; dropped when another preview starts.
  void highlightFilesPreview(const std::string& path, const std::vector<std::string>& lines);
  void openFilesDiff(const std::string& path);
  void refreshFilesPreview();
  void copyFilesPreview();
  void toggleFilesMarkdown();
  // The image loader of the Markdown view for the shown file.
  MarkdownImageLoader filesMarkdownImageLoader() const;
  // The preview body: 0 nothing selected, 1 loading tree, 2 folder, 3 loading,
  // 4 image, 5 image too large, 6 binary, 7 lines, 8 Markdown, 9 empty file.
  int filesPreviewBody() const;
  // Whether the header offers the Diff link for the selected file.
  bool filesPreviewHasDiff() const;

  // ---- search (app_files_search.cpp) ------------------------------------------
  void onFilesQueryChanged(std::chrono::steady_clock::time_point now);
  // The debounce step; the time left before the search starts, when it waits.
  std::optional<std::chrono::milliseconds> maybeRunFilesSearch(
      std::chrono::steady_clock::time_point now);
  void runFilesSearch();
  void openFilesSearchHit(const model::FileMatch& hit);
  void persistFilesSearchMode();
  void toggleFilesSearchMode(std::chrono::steady_clock::time_point now);
  std::vector<MenuItem> filesMatchMenu(int row);
  // The results body: 0 loading, 1 failed, 2 results, 3 none.
  int filesSearchBody() const;
  bool filesSearchShown() const;

  // ---- file operations (app_files_ops.cpp) ------------------------------------
  void openFilesPathDialog(const std::string& kind);
  void openFilesPathDialogAt(const std::string& kind, const std::string& folder);
  void closeFilesPathDialog();
  void submitFilesPathDialog();
  void afterFilesMutation(const std::string& path, bool selectAsFile);
  void copySelectedFiles();
  void cutSelectedFiles();
  void pasteFilesClipboard();
  void clearFilesClipboard();
  void transferFilesClipboard(const std::string& target, bool move);
  void importClipboardFiles(std::vector<std::string> paths, const std::string& target);
  void writeClipboardFile(const std::string& folder, const std::string& name, std::string bytes);
  void duplicateSelectedFile();
  void deleteFiles(std::vector<std::string> paths);
  // The preview a paste, copy, move, import or duplicate left pending, once
  // its row shows whether the path is a file.
  void settleFilesPendingPreview();
  // A write changed the work tree's files (a sparse checkout, a switch, a
  // stash): the tree shown for the repository lists its folders again.
  void followWorktreeChange();

 private:
  void landFilesListing(const std::string& dir, base::Result<model::FileListing> got);
  // A listing dropped by the tree: filed into its repository's memory when
  // that repository is no longer shown.
  void fileLateListing(const std::string& repoID, const std::string& dir,
                       base::Result<model::FileListing> got);
  void relistFilesTree();
  std::string filesPendingPreview_;
  bool filesOwnWrite_ = false;  // the tab's own write, which relists itself
};

// Registers the tab's commands and the "delete-files" confirmation.
void registerFiles(FilesPart& part);

}  // namespace larkspire::views
