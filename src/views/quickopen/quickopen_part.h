#pragma once

// Quick open: the keyboard dialog that jumps to any tracked or untracked file
// of the open repository. The repository's file list is loaded in the
// background once per opening and shared, never copied; each query ranks it
// by a fuzzy path score with a boost for the files opened recently; Enter
// shows the chosen file in the Files tab, Ctrl+Enter opens it in the external
// editor. Paths are relative to the repository's top-level folder.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "views/framework/dialogs.h"
#include "views/framework/list_state.h"
#include "views/framework/load.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kQuickOpenDialog{"QuickOpen"};

// The repository's file list as the file service holds it: one list per
// repository, shared by everything that reads it.
using QuickFileList = std::shared_ptr<const std::vector<std::string>>;

// One row of the ranking.
struct quickRow {
  std::string Path;
  bool Recent = false;
  bool operator==(const quickRow&) const = default;
};

inline constexpr int kQuickRowLimit = 100;
inline constexpr size_t kQuickRecentMax = 20;

// The fuzzy score of path for query: (score, matched). The query is trimmed
// and both are lower-cased and compared character by character; an empty
// query matches with 0.
std::pair<int, bool> quickMatchScore(std::string_view query, std::string_view path);

// The ranked rows: with an empty query the recent files present in files
// (newest first, marked), then the others in list order; otherwise every
// matching file by score, a recent file boosted by 2,600 - 25 x its index in
// recent. limit outside 1..100 is 100.
std::vector<quickRow> rankQuickFiles(const std::vector<std::string>& files, std::string_view query,
                                     const std::vector<std::string>& recent, int limit);

// The same ranking as rankQuickFiles, fast enough for every keystroke over a
// list of 20,000 paths: the paths are folded once per list, a query that
// extends the previous one scores only the paths that matched it, and only
// the rows shown are sorted. Not thread-safe; one per list.
class QuickRanker {
 public:
  explicit QuickRanker(QuickFileList files);
  const QuickFileList& files() const { return files_; }
  std::vector<quickRow> rank(std::string_view query, const std::vector<std::string>& recent,
                             int limit);

 private:
  void fold();
  QuickFileList files_;
  bool sorted_;  // bytewise, as the file service lists them
  bool folded_ = false;
  std::u32string chars_;          // every path lower-cased, one after the other
  std::vector<uint32_t> starts_;  // where each path begins in chars_ (one more at the end)
  std::vector<uint32_t> bases_;   // where each path's base name begins, from its start
  std::u32string lastQuery_;      // the folded query of the last ranking
  std::vector<uint32_t> lastMatched_;
};

// The seam the Files tab follows: the path quick open (or a search) asked it
// to show. Its tree selects treePath when the path lies below the folder the
// repository was opened at; otherwise only the preview shows it.
struct FilesTarget {
  std::string path;      // relative to the repository's top-level folder
  std::string treePath;  // relative to the opened folder; empty: not in the tree
  bool inTree = false;
  int line = 0;  // 0 for the top
  bool operator==(const FilesTarget&) const = default;
};

// The path relative to the opened folder root of a path relative to the
// top-level folder gitRoot, when it lies below root (root and gitRoot
// absolute; equal folders give the path itself).
std::optional<std::string> treePathOf(std::string_view gitRoot, std::string_view root,
                                      std::string_view path);

struct QuickOpenState {
  bool quickOpen = false;  // the dialog shows
  std::string quickQuery;
  int quickSelected = 0;
  ListState quickList;
  std::vector<quickRow> quickRows;  // the rows the dialog shows
  QuickFileList quickFiles;         // shared with the file service's cache
  std::string quickRepoID;
  bool quickLoading = false;
  std::string quickErr;
  // The list's load; the ranking keys on its generation.
  Load<QuickFileList> quickLoad;
  bool quickMove = false;
  std::map<std::string, std::vector<std::string>> quickRecents;  // memory only
  // Moves with every change of the recents; the ranking keys on it.
  uint64_t quickRecentsRevision = 0;
  std::string quickRankKey;
  std::vector<quickRow> quickRankRows;
  std::unique_ptr<QuickRanker> quickRanker;  // over quickFiles

  // The last path shown through openFilesPathAt; its revision moves with
  // every path shown, the same one again too.
  FilesTarget filesTarget;
  uint64_t filesTargetRevision = 0;
};

struct QuickOpenPart : QuickOpenState, SessionLink {
  void openQuickOpen();
  void closeQuickOpen();
  void loadQuickFiles();
  // The ranking of the current list, query and recents; computed again only
  // when one of them changed.
  const std::vector<quickRow>& quickOpenRows();
  // The query field changed: the selection goes back to the first row.
  void setQuickQuery(std::string text);
  void moveQuickSelection(int delta);
  void selectQuickRow(int row);
  void rememberQuickRecent(std::string_view repoID, std::string_view path);
  void quickOpenRun(bool inEditor);
  // Shows the path (relative to the top-level folder) at line in the Files
  // tab.
  void openFilesPathAt(std::string_view path, int line);
  // The dialog is closed: a load still running is cancelled.
  void settleQuickOpen();
  // A repository switch: the dialog closed and its list dropped.
  void resetQuickOpen();
};

// Binds the list state and the quick-open command.
void registerQuickOpen(QuickOpenPart& part);

}  // namespace larkspire::views
