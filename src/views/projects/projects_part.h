#pragma once

// The repository rail: the catalogue of repositories found on this machine
// as a searchable list or folder tree at the left of every window, its
// staleness check, hiding and showing, adding a folder, the collapsed strip
// of avatars, and the catalogue's entries in the command palette. The rows
// are built from the window's copy of the catalogue (projSnap, kept by the
// framework, which the shell fills).

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/time.h"
#include "model/projects.h"
#include "model/repo.h"
#include "views/framework/load.h"
#include "views/framework/menu.h"
#include "views/framework/palette.h"
#include "views/session/project_paths.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// ---- rows (project_rows.cpp) ---------------------------------------------------

// One row of the rail: a folder of the tree or a repository.
struct projectRow {
  bool Dir = false;
  // A folder: its key (absolute path followed by "/", or "/"); a
  // repository: the entry's path (cleaned in tree mode).
  std::string Path;
  std::string Name;         // the folder's last element ("/" for the top), or the entry's name
  int Depth = 0;            // level in the tree; 0 in list mode
  model::ProjectRepo Repo;  // the entry; empty for a folder

  friend bool operator==(const projectRow& a, const projectRow& b) {
    return a.Dir == b.Dir && a.Path == b.Path && a.Name == b.Name && a.Depth == b.Depth &&
           a.Repo.Remote == b.Repo.Remote && a.Repo.Branch == b.Repo.Branch &&
           a.Repo.Path == b.Repo.Path;
  }
};

// The identity of a row in the rail's list: "r:" and its path.
std::string projectRowID(const projectRow& row);

// The first hidden entry (cleaned) that covers path; else the cleaned path.
std::string projectHideKey(std::string_view path, const std::vector<std::string>& hidden);
// The entries no hidden entry covers, in order.
std::vector<model::ProjectRepo> projectVisible(const std::vector<model::ProjectRepo>& repos,
                                               const std::vector<std::string>& hidden);
// The entries some hidden entry covers, in order.
std::vector<model::ProjectRepo> projectHiddenOnly(const std::vector<model::ProjectRepo>& repos,
                                                  const std::vector<std::string>& hidden);
// The entries in which every word of the query occurs (lower case) in the
// name, path, remote or branch; all entries for a blank query.
std::vector<model::ProjectRepo> projectMatch(const std::vector<model::ProjectRepo>& repos,
                                             std::string_view query);
// Per entry whether some hidden entry covers it.
std::vector<char> projectHiddenFlags(const std::vector<model::ProjectRepo>& repos,
                                     const std::vector<std::string>& hidden);
// The entry's name, path, remote and branch, lower-cased, one per line: what
// a search looks in.
std::string projectSearchText(const model::ProjectRepo& r);
bool projectTextMatches(std::string_view text, const std::vector<std::string>& words);
// The name lower-cased, as the recency order sorts it.
std::string projectLowerName(std::string_view name);
// The words of a search: lower-cased, split at white space.
std::vector<std::string> projectQueryWords(std::string_view query);
// Every word occurs in the entry's lower-cased name, path, remote or branch.
bool projectMatchesWords(const model::ProjectRepo& r, const std::vector<std::string>& words);
// Recently opened entries first, newest first; the rest by name ignoring
// case, stable.
std::vector<model::ProjectRepo> projectOrderRecent(const std::vector<model::ProjectRepo>& repos,
                                                   const std::vector<model::RecentRepo>& recent);

// The folder tree of the entries.
struct projectTree {
  std::unordered_map<std::string, std::vector<std::string>> children;  // folder key → children
  std::vector<std::string> top;                                        // the top keys
  std::unordered_map<std::string, model::ProjectRepo> repos;           // cleaned path → entry
};
projectTree buildProjectTree(const std::vector<model::ProjectRepo>& repos);
// The rows of the tree; a folder mapped to true in collapsed hides its rows.
std::vector<projectRow> flattenProjectTree(const std::vector<model::ProjectRepo>& repos,
                                           const std::map<std::string, bool>& collapsed);
// What the rows were built from.
std::string projectRowKey(uint64_t version, bool hiddenFilter, bool tree, std::string_view query,
                          size_t collapsed);

// A folder row's tooltip: its path without the trailing "/" ("/" stays).
std::string projectFolderTip(std::string_view key);

// ---- the rail's state and operations (app_projects.cpp) -----------------------

struct ProjectsState {
  std::string projQuery;          // the rail's search text
  bool projHiddenFilter = false;  // hidden repositories instead of visible ones
  bool projTree = false;          // folder tree instead of the flat list
  bool projArmed = false;         // the rail asked for a stale check, at projArmedAt
  base::Time projArmedAt;
  std::vector<projectRow> projRows;  // the rows shown
  uint64_t projRowsRevision = 0;     // moves each time projRows are rebuilt
  std::string projListKey;           // what projRows were built from; empty rebuilds
  uint64_t projSnapSeen = 0;         // the snapshot (projSnapRevision) projListKey was made for
  int projSelected = -1;             // the open repository's row; -1 for none
  std::map<std::string, bool> projCollapsed;  // tree folders, by key, that hide their rows
  // What the rows are filtered and sorted by, per entry of projSnap; made
  // again whenever the rows' key was cleared (a snapshot, a filter, mode or
  // folder change), so a keystroke only searches.
  std::vector<char> projHiddenFlags;
  std::vector<std::string> projSearchTexts;
  std::vector<std::string> projLowerNames;
  // projectRepoCounts as of the last rebuild after a new snapshot or a
  // change of filter, mode or folders (what the chips show).
  std::pair<int, int> projCounts;
  // The open repository's row as last found: for these rows and this
  // repository (id and root), so a frame does not compare every row again.
  uint64_t projCurrentRevision = 0;
  std::string projCurrentFor;
  int projCurrentRow = -1;
  // The clock of the staleness check; tests put a fake one in.
  std::function<base::Time()> projNow = [] { return base::Time::Now(); };
  // The add-folder flow's search for the first repository.
  Load<std::string> projFirstRepoLoad;
};

struct ProjectsPart : ProjectsState, SessionLink {
  // (visible, hidden): entries of projSnap not covered / covered by its
  // hidden list.
  std::pair<int, int> projectRepoCounts() const;
  // Rebuilds projRows when their key changed; clamps the selection.
  void rebuildProjectRows();
  // Points projSelected at the open repository's row, -1 for none.
  void syncRailSelection();
  // What the rail does before it draws: the staleness check, the rows and
  // the selection.
  void prepareProjectRail();

  // Asks the catalogue to rescan when stale, at most once per 300 s, and
  // never while the rail is collapsed over an open repository without query.
  void ensureProjectCatalog();
  // Collapses or expands the rail and saves it in the settings.
  void setRepoRailCollapsed(bool collapsed);
  // Picks a folder, adds it as scan root and as entry, then opens the first
  // repository at or below it (found in the background).
  void addProjectFolder();
  // Flips a folder of the tree between collapsed and open.
  void toggleProjectDir(const std::string& key);
  void setProjectQuery(std::string query);
  void setProjectHiddenFilter(bool hidden);
  void setProjectTree(bool tree);
  // A click on row i: shows the repository or flips the folder.
  void activateProjectRow(int i);
  // Shows the repository at path on the workbench, opening it unless it is
  // the shown one.
  void showProjectRepo(const std::string& path);
  void rescanProjects();

  // The menus of a repository row and of a folder row.
  std::vector<MenuItem> projectRowMenu(const projectRow& row);
  std::vector<MenuItem> projectFolderMenu(const projectRow& row);
  // A repository row's tooltip: name, path and branch, or the path alone.
  std::string projectRowTip(const projectRow& row) const;
  // The text shown when there are no rows.
  std::string projectEmptyText() const;

  // The palette's entries of the catalogue: Scan, Add, and for a query that
  // is set at most 8 matching visible entries.
  std::vector<paletteCommand> projectPaletteCommands(std::string_view query);
};

// Registers the catalogue's commands: the stale check and adding a folder.
void registerProjects(ProjectsPart& part);

}  // namespace larkspire::views
