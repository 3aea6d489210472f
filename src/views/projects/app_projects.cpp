/*
 * Keeps the rows of the project rail in step with the session's catalogue snapshot and carries out
 * what the user does with them. prepareProjectRail sets the order: ask for a catalogue check,
 * rebuild the rows, then find the open repository among them, since the selection is an index into
 * the rows just built. The filter, tree, search and folder setters change state and ask for a
 * refresh; they don't build rows themselves. Picked rows, palette entries and an added folder's
 * first repository open through showProjectRepo. The palette and the menus read the snapshot
 * directly, not the rows.
 */
#include <algorithm>
#include <chrono>
#include <set>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/projects/projects_part.h"
#include "views/repos/requests.h"
#include "views/session/session_part.h"
#include "views/worktrees/requests.h"

namespace larkspire::views {

namespace L = locales;

namespace {

// The rail asks the catalogue for a stale check at most this often.
constexpr std::chrono::seconds kProjectStaleAge{300};
// The most catalogue entries the palette lists.
constexpr size_t kPaletteRepos = 8;

// A repository with neither a root nor an ID counts as none shown.
bool repoShown(const SessionPart& s) {
  return s.gitRepo && (!s.gitRepo->Root.empty() || !s.gitRepo->ID.empty());
}

}  // namespace

// Counts from the snapshot itself, not from projCounts, so the pair {visible, hidden} doesn't
// depend on a rebuild having run. Four entries with one hidden give {3, 1}.
std::pair<int, int> ProjectsPart::projectRepoCounts() const {
  const auto& snap = session().projSnap();
  const int hidden = static_cast<int>(projectHiddenOnly(snap.Repos, snap.Hidden).size());
  return {static_cast<int>(snap.Repos.size()) - hidden, hidden};
}

// Builds rows only when the key differs from that of the last build. The recent list is not part
// of the key, so a newly opened repository alone leaves the order as it was until something else
// moves the key.
void ProjectsPart::rebuildProjectRows() {
  const SessionPart& s = session();
  // A snapshot taken since the last rebuild clears the key.
  if (projSnapSeen != s.projSnapRevision()) {
    // The revision is compared apart from the key, so a new snapshot forces a rebuild even if it
    // repeats the last Version.
    projSnapSeen = s.projSnapRevision();
    projListKey.clear();
  }
  // A collapsed rail lists flat whatever projTree says; projTree keeps its value, so the tree
  // comes back when the rail is expanded.
  const bool tree = projTree && !s.projRailCollapsed();
  // Only the number of folder entries goes into the key, not their values, so whoever flips an
  // existing entry has to clear projListKey as well.
  std::string key =
      projectRowKey(s.projSnap().Version, projHiddenFilter, tree, projQuery, projCollapsed.size());
  if (key != projListKey) {
    const auto& repos = s.projSnap().Repos;
    // Only a new snapshot (or a change of filter, mode or folders) clears
    // the key; a keystroke in the search changes it.
    if (projListKey.empty() || projHiddenFlags.size() != repos.size()) {
      // The flags, search texts and lower names share the index of repos. The size test above
      // keeps the loops below from reading past them.
      projHiddenFlags = projectHiddenFlags(repos, s.projSnap().Hidden);
      projSearchTexts.clear();
      projSearchTexts.reserve(repos.size());
      projLowerNames.clear();
      projLowerNames.reserve(repos.size());
      int hidden = 0;
      for (size_t i = 0; i < repos.size(); ++i) {
        projSearchTexts.push_back(projectSearchText(repos[i]));
        projLowerNames.push_back(projectLowerName(repos[i].Name));
        // A flag is 0 or 1, so the sum is the number of hidden entries.
        hidden += projHiddenFlags[i];
      }
      projCounts = {static_cast<int>(repos.size()) - hidden, hidden};
    }
    // 1-2. the visible or the hidden entries that match the search
    const std::vector<std::string> words = projectQueryWords(projQuery);
    // Indexes into repos, so the cached texts can be looked up and repositories are copied only
    // for the rows kept.
    std::vector<size_t> picked;
    picked.reserve(repos.size());
    for (size_t i = 0; i < repos.size(); ++i) {
      // The filter swaps the two sides: on, it keeps the hidden entries alone; off, the visible
      // ones alone.
      if ((projHiddenFlags[i] != 0) != projHiddenFilter) continue;
      if (!words.empty() && !projectTextMatches(projSearchTexts[i], words)) continue;
      picked.push_back(i);
    }
    if (tree) {
      std::vector<model::ProjectRepo> list;
      list.reserve(picked.size());
      for (size_t i : picked) list.push_back(repos[i]);
      projRows = flattenProjectTree(list, projCollapsed);
    } else {
      // 3. recently opened first, newest first; the rest by name
      std::vector<size_t> order;
      order.reserve(picked.size());
      // Indexed like repos, not like picked: marks the entries already placed at the head.
      std::vector<char> front(repos.size(), 0);
      if (!s.gitRecent().empty()) {
        // The views point into the snapshot's own Path strings, which this function doesn't
        // change, so they stay valid while the set lives.
        std::set<std::string_view> marked;
        for (const model::RecentRepo& rr : s.gitRecent()) {
          const std::string want = projectCleanPath(rr.Path);
          for (size_t i : picked) {
            if (!projectPathsEqual(repos[i].Path, want)) continue;
            // A path that comes up twice among the recents is placed once, where it first appears.
            if (marked.insert(repos[i].Path).second) {
              order.push_back(i);
              front[i] = 1;
            }
            // A recent entry brings forward one row at most, the first picked one with its path.
            break;
          }
        }
        const size_t head = order.size();
        for (size_t i : picked) {
          // This also drops a second catalogue entry with exactly the path of one at the head.
          if (!front[i] && !marked.contains(repos[i].Path)) order.push_back(i);
        }
        // Sorts only what follows the recents. With c opened recently, b, a, c becomes c, a, b;
        // equal names keep their catalogue order.
        std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(head), order.end(),
                         [&](size_t x, size_t y) { return projLowerNames[x] < projLowerNames[y]; });
      } else {
        // With no recents the catalogue's order stands, without a sort by name.
        order = std::move(picked);
      }
      std::vector<projectRow> rows;
      rows.reserve(order.size());
      for (size_t i : order) {
        projectRow row;
        row.Path = repos[i].Path;
        row.Name = repos[i].Name;
        row.Repo = repos[i];
        rows.push_back(std::move(row));
      }
      projRows = std::move(rows);
    }
    // The new revision tells syncRailSelection that its remembered row index belongs to older
    // rows.
    projListKey = std::move(key);
    ++projRowsRevision;
  }
  // Runs even when nothing was rebuilt. A selection of 2 with one row left becomes -1, no
  // selection.
  if (projSelected >= std::ssize(projRows)) projSelected = -1;
}

// The row found is remembered under the rows' revision and the open repository's ID and root, so
// paths are cleaned and compared again only when one of these moves. A miss is remembered too, as
// -1.
void ProjectsPart::syncRailSelection() {
  const SessionPart& s = session();
  projSelected = -1;
  if (!repoShown(s)) return;
  const model::Repo& open = *s.gitRepo;
  std::string forRepo = open.ID + '\n' + open.Root;
  if (projCurrentRevision != projRowsRevision || projCurrentFor != forRepo) {
    // An empty ID or root stays empty and is skipped in the comparison, so it can't match a row.
    const std::string id = open.ID.empty() ? std::string() : projectCleanPath(open.ID);
    const std::string root = open.Root.empty() ? std::string() : projectCleanPath(open.Root);
    projCurrentRow = -1;
    for (size_t i = 0; i < projRows.size(); ++i) {
      // In the tree, the folder "/x/a/" cleans to the same path as the repository "/x/a"; without
      // this test the folder could be selected.
      if (projRows[i].Dir) continue;
      const std::string p = projectCleanPath(projRows[i].Path);
      if ((!id.empty() && p == id) || (!root.empty() && p == root)) {
        projCurrentRow = static_cast<int>(i);
        break;
      }
    }
    projCurrentRevision = projRowsRevision;
    projCurrentFor = std::move(forRepo);
  }
  projSelected = projCurrentRow;
}

void ProjectsPart::prepareProjectRail() {
  ensureProjectCatalog();
  rebuildProjectRows();
  syncRailSelection();
}

// Passes the question on at most once per kProjectStaleAge, however often the rail is prepared.
void ProjectsPart::ensureProjectCatalog() {
  SessionPart& s = session();
  if (!s.services().Projects) return;
  // With a repository shown, the rail collapsed and no search, nothing is asked. The time isn't
  // recorded either, so the first call after expanding isn't held back by this one.
  if (repoShown(s) && s.projRailCollapsed() && base::TrimSpace(projQuery).empty()) return;
  const base::Time now = projNow();
  // projArmed tells a first call from a later one. After an ask, a call 299 seconds later returns
  // here and one at 300 goes on.
  if (projArmed && now.Sub(projArmedAt) < kProjectStaleAge) return;
  projArmed = true;
  projArmedAt = now;
  s.services().Projects->ScanIfStale(kProjectStaleAge);
}

void ProjectsPart::setRepoRailCollapsed(bool collapsed) {
  SessionPart& s = session();
  s.setProjRailCollapsed(collapsed);
  projListKey.clear();
  // Without a settings service there is nothing to store, so the refresh is asked for here.
  if (!s.services().Settings) {
    s.refresh();
    return;
  }
  // Inside the lambda s is the settings, hiding the session of the same name.
  s.updateSettings([collapsed](config::Settings& s) {
    s.Git.RepoRailCollapsed = collapsed;
    return base::Err();
  });
}

void ProjectsPart::addProjectFolder() {
  SessionPart& s = session();
  auto projects = s.services().Projects;
  if (!projects || !s.host()) return;
  auto picked = s.host()->PickFolder(L::ProjectsAdd());
  if (!picked || base::TrimSpace(*picked).empty()) return;
  const std::string folder = *picked;
  projects->AddRoot(folder);
  projects->AddRepo(folder);
  // The walk below the folder reads the disk: off the main thread. Its
  // result opens in this window; a closed window drops it.
  projFirstRepoLoad.start(
      s, "projects.first", TaskKind::Quiet, "",
      [projects, folder](const base::Context&) -> base::Result<std::string> {
        // The task holds its own shared pointer and its own copy of the folder, so it touches
        // nothing of this part off the main thread.
        return projects->FirstRepo(folder);
      },
      [this](base::Result<std::string> found) {
        if (found) showProjectRepo(*found);
      });
}

// A missing key starts as false, so the first toggle collapses the folder. Opened again, it stays
// in the map as false; the map's size is then unchanged, which is why the key is cleared by hand.
void ProjectsPart::toggleProjectDir(const std::string& key) {
  bool& c = projCollapsed[key];
  c = !c;
  projListKey.clear();
  session().refresh();
}

void ProjectsPart::setProjectQuery(std::string query) {
  if (query == projQuery) return;
  projQuery = std::move(query);  // the rows' key holds the query
  session().refresh();
}

void ProjectsPart::setProjectHiddenFilter(bool hidden) {
  projHiddenFilter = hidden;
  // Unlike a change of the query, an empty key also makes the flags, search texts and counts be
  // computed anew.
  projListKey.clear();
  session().refresh();
}

void ProjectsPart::setProjectTree(bool tree) {
  projTree = tree;
  projListKey.clear();
  session().refresh();
}

void ProjectsPart::activateProjectRow(int i) {
  if (i < 0 || i >= std::ssize(projRows)) return;
  // A copy, because the calls below take the path by reference and a rebuild of projRows would
  // destroy the row it belongs to.
  const projectRow row = projRows[static_cast<size_t>(i)];
  if (row.Dir) {
    toggleProjectDir(row.Path);
  } else {
    showProjectRepo(row.Repo.Path);
  }
}

void ProjectsPart::showProjectRepo(const std::string& path) {
  // Whatever page the window shows (the workspace, the logs), the picked
  // repository is what the user wants to see: its workbench, while it opens.
  SessionPart& s = session();
  s.Navigate("/workbench");
  s.requests.ask(repos::Open{path});
}

// Scans whatever the age of the catalogue, and leaves the time kept by ensureProjectCatalog alone.
void ProjectsPart::rescanProjects() {
  SessionPart& s = session();
  if (s.services().Projects) s.services().Projects->Scan();
}

// The actions hold copies of the path but a reference to the session: the row may go away while
// the menu is open, the session may not.
std::vector<MenuItem> ProjectsPart::projectRowMenu(const projectRow& row) {
  SessionPart& s = session();
  const std::string path = row.Repo.Path;
  std::vector<MenuItem> items;
  if (s.WindowHostAvailable()) {
    items.push_back(actionItem(L::WorkbenchOpenInNewWindow(), true,
                               [&s, path]() { s.OpenRepoInNewWindow(path); }));
  }
  if (projectPathHidden(path, s.projSnap().Hidden)) {
    // Unhiding needs the entry that covers the path, which may be a folder above it. With "/src/a"
    // hidden, the menu of "/src/a/b" unhides "/src/a" and so the other repositories it covers.
    const std::string entry = projectHideKey(path, s.projSnap().Hidden);
    items.push_back(actionItem(L::ProjectsUnhide(), true, [&s, entry]() {
      if (s.services().Projects) s.services().Projects->Unhide(entry);
    }));
  } else {
    items.push_back(actionItem(L::ProjectsHide(), true, [&s, path]() {
      if (s.services().Projects) s.services().Projects->Hide(path);
    }));
  }
  // The request carries no path, so the item is offered only on the row of the repository being
  // shown.
  if (shownRepoIs(s, path)) {
    items.push_back(actionItem(L::WorkbenchWorktrees(), true, s.requests.asker(worktrees::Open{})));
  }
  items.push_back({});
  items.push_back(actionItem(L::WorkbenchReveal(), true, [&s, path]() {
    if (s.host()) s.host()->Reveal(path);
  }));
  items.push_back(actionItem(L::WorkbenchTerminal(), true, [&s, path]() {
    if (!s.host()) return;
    if (auto err = s.host()->OpenTerminal(path)) {
      s.reportError(err);
      s.refresh();
    }
  }));
  items.push_back(
      actionItem(L::WorkbenchCopyPath(), true, [&s, path]() { s.copyToClipboard(path); }));
  items.push_back({});
  items.push_back(actionItem(L::WorkbenchForgetRecent(), true,
                             [&s, path]() { s.requests.ask(repos::ForgetRecent{path}); }));
  return items;
}

std::vector<MenuItem> ProjectsPart::projectFolderMenu(const projectRow& row) {
  SessionPart& s = session();
  const std::string path = projectFolderTip(row.Path);
  return {
      actionItem(L::WorkbenchReveal(), true,
                 [&s, path]() {
                   if (s.host()) s.host()->Reveal(path);
                 }),
      actionItem(L::WorkbenchCopyPath(), true, [&s, path]() { s.copyToClipboard(path); }),
  };
}

std::string ProjectsPart::projectRowTip(const projectRow& row) const {
  if (row.Dir) return projectFolderTip(row.Path);
  if (row.Repo.Branch.empty()) return row.Repo.Path;
  return row.Repo.Name + "\n" + row.Repo.Path + "\n" + row.Repo.Branch;
}

// The search is tested first, so a query that finds nothing under the hidden filter gets the
// search text.
std::string ProjectsPart::projectEmptyText() const {
  if (!base::TrimSpace(projQuery).empty()) return L::ProjectsEmptySearch();
  if (projHiddenFilter) return L::ProjectsEmptyHidden();
  return L::ProjectsEmpty();
}

// A blank query gives just the two fixed commands; otherwise visible repositories that match
// follow, in catalogue order.
std::vector<paletteCommand> ProjectsPart::projectPaletteCommands(std::string_view query) {
  SessionPart& s = session();
  if (!s.services().Projects) return {};
  std::vector<paletteCommand> out;
  out.push_back(
      {paletteGroup::Repository, L::ProjectsPaletteScan(), "", "", PaletteIcon::Refresh, [this] {
         ensureProjectCatalog();
         rescanProjects();
       }});
  out.push_back({paletteGroup::Repository, L::ProjectsPaletteAdd(), "", "", PaletteIcon::Plus,
                 [this] { addProjectFolder(); }});
  const std::vector<std::string> words = projectQueryWords(query);
  if (words.empty()) return out;
  size_t listed = 0;
  for (const model::ProjectRepo& r : projectVisible(s.projSnap().Repos, s.projSnap().Hidden)) {
    // The limit counts matches, not entries looked at.
    if (listed == kPaletteRepos) break;
    if (!projectMatchesWords(r, words)) continue;
    // r belongs to a temporary list that ends with the loop, so the action keeps its own copy of
    // the path.
    const std::string path = r.Path;
    out.push_back({paletteGroup::Repository, r.Name, r.Path, "", PaletteIcon::Branch,
                   [this, path] { showProjectRepo(path); }});
    ++listed;
  }
  return out;
}

}  // namespace larkspire::views
