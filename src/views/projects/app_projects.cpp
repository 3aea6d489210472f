#include <algorithm>
#include <chrono>

#include "base/path.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/framework/features.h"

namespace larkspire::views {

namespace L = locales;

namespace {

// The rail asks the catalogue for a stale check at most this often.
constexpr std::chrono::seconds kProjectStaleAge{300};
// The most catalogue entries the palette lists.
constexpr size_t kPaletteRepos = 8;

bool repoShown(const App& app) {
  return app.gitRepo && (!app.gitRepo->Root.empty() || !app.gitRepo->ID.empty());
}

}  // namespace

std::pair<int, int> ProjectsPart::projectRepoCounts() const {
  const auto& snap = app().projSnap;
  const int hidden = static_cast<int>(projectHiddenOnly(snap.Repos, snap.Hidden).size());
  return {static_cast<int>(snap.Repos.size()) - hidden, hidden};
}

bool ProjectsPart::railPathIsCurrent(std::string_view path) const {
  if (!app().gitRepo) return false;
  const model::Repo& r = *app().gitRepo;
  return (!r.ID.empty() && projectPathsEqual(path, r.ID)) ||
         (!r.Root.empty() && projectPathsEqual(path, r.Root));
}

void ProjectsPart::rebuildProjectRows() {
  App& a = app();
  const bool tree = projTree && !a.projRailCollapsed;
  std::string key =
      projectRowKey(a.projSnap.Version, projHiddenFilter, tree, projQuery, a.projCollapsed.size());
  if (key != a.projListKey) {
    const auto& snap = a.projSnap;
    std::vector<model::ProjectRepo> list = projHiddenFilter
                                               ? projectHiddenOnly(snap.Repos, snap.Hidden)
                                               : projectVisible(snap.Repos, snap.Hidden);
    list = projectMatch(list, projQuery);
    if (tree) {
      projRows = flattenProjectTree(list, a.projCollapsed);
    } else {
      list = projectOrderRecent(list, a.gitRecent);
      std::vector<projectRow> rows;
      rows.reserve(list.size());
      for (model::ProjectRepo& r : list) {
        projectRow row;
        row.Path = r.Path;
        row.Name = r.Name;
        row.Repo = std::move(r);
        rows.push_back(std::move(row));
      }
      projRows = std::move(rows);
    }
    a.projListKey = std::move(key);
    ++projRowsRevision;
  }
  if (a.projSelected >= std::ssize(projRows)) a.projSelected = -1;
}

void ProjectsPart::syncRailSelection() {
  App& a = app();
  a.projSelected = -1;
  if (!repoShown(a)) return;
  const model::Repo& open = *a.gitRepo;
  std::string forRepo = open.ID + '\n' + open.Root;
  if (projCurrentRevision != projRowsRevision || projCurrentFor != forRepo) {
    const std::string id = open.ID.empty() ? std::string() : base::CleanPath(open.ID);
    const std::string root = open.Root.empty() ? std::string() : base::CleanPath(open.Root);
    projCurrentRow = -1;
    for (size_t i = 0; i < projRows.size(); ++i) {
      if (projRows[i].Dir) continue;
      const std::string p = base::CleanPath(projRows[i].Path);
      if ((!id.empty() && p == id) || (!root.empty() && p == root)) {
        projCurrentRow = static_cast<int>(i);
        break;
      }
    }
    projCurrentRevision = projRowsRevision;
    projCurrentFor = std::move(forRepo);
  }
  a.projSelected = projCurrentRow;
}

void ProjectsPart::prepareProjectRail() {
  ensureProjectCatalog();
  rebuildProjectRows();
  syncRailSelection();
}

void ProjectsPart::ensureProjectCatalog() {
  App& a = app();
  if (!a.services.Projects) return;
  if (repoShown(a) && a.projRailCollapsed && base::TrimSpace(projQuery).empty()) return;
  const base::Time now = projNow();
  if (projArmed && now.Sub(projArmedAt) < kProjectStaleAge) return;
  projArmed = true;
  projArmedAt = now;
  a.services.Projects->ScanIfStale(kProjectStaleAge);
}

void ProjectsPart::setRepoRailCollapsed(bool collapsed) {
  App& a = app();
  a.projRailCollapsed = collapsed;
  a.projListKey.clear();
  if (!a.services.Settings) {
    a.refresh();
    return;
  }
  a.updateSettings([collapsed](config::Settings& s) {
    s.Git.RepoRailCollapsed = collapsed;
    return base::Err();
  });
}

void ProjectsPart::addProjectFolder() {
  App& a = app();
  auto projects = a.services.Projects;
  if (!projects || !a.host) return;
  auto picked = a.host->PickFolder(L::ProjectsAdd());
  if (!picked || base::TrimSpace(*picked).empty()) return;
  const std::string folder = *picked;
  projects->AddRoot(folder);
  projects->AddRepo(folder);
  // The walk below the folder reads the disk: off the main thread. Its
  // result opens in this window; a closed window drops it.
  projFirstRepoLoad.start(
      a, "projects.first", TaskKind::Quiet, "",
      [projects, folder](const base::Context&) -> base::Result<std::string> {
        return projects->FirstRepo(folder);
      },
      [this](base::Result<std::string> found) {
        if (found) app().openRepo(*found);
      });
}

void ProjectsPart::toggleProjectDir(const std::string& key) {
  bool& c = app().projCollapsed[key];
  c = !c;
  app().projListKey.clear();
  app().refresh();
}

void ProjectsPart::setProjectQuery(std::string query) {
  if (query == projQuery) return;
  projQuery = std::move(query);
  app().projListKey.clear();
  app().refresh();
}

void ProjectsPart::setProjectHiddenFilter(bool hidden) {
  projHiddenFilter = hidden;
  app().projListKey.clear();
  app().refresh();
}

void ProjectsPart::setProjectTree(bool tree) {
  projTree = tree;
  app().projListKey.clear();
  app().refresh();
}

void ProjectsPart::activateProjectRow(int i) {
  if (i < 0 || i >= std::ssize(projRows)) return;
  const projectRow row = projRows[static_cast<size_t>(i)];
  if (row.Dir) {
    toggleProjectDir(row.Path);
  } else {
    app().openRepo(row.Repo.Path);
  }
}

void ProjectsPart::rescanProjects() {
  if (app().services.Projects) app().services.Projects->Scan();
}

std::vector<MenuItem> ProjectsPart::projectRowMenu(const projectRow& row) const {
  const App& a = app();
  const std::string path = row.Repo.Path;
  std::vector<MenuItem> items;
  if (a.WindowHostAvailable()) {
    items.push_back(actionItem(L::WorkbenchOpenInNewWindow(), true,
                               [path](App& w) { w.OpenRepoInNewWindow(path); }));
  }
  if (projectPathHidden(path, a.projSnap.Hidden)) {
    const std::string entry = projectHideKey(path, a.projSnap.Hidden);
    items.push_back(actionItem(L::ProjectsUnhide(), true, [entry](App& w) {
      if (w.services.Projects) w.services.Projects->Unhide(entry);
    }));
  } else {
    items.push_back(actionItem(L::ProjectsHide(), true, [path](App& w) {
      if (w.services.Projects) w.services.Projects->Hide(path);
    }));
  }
  if (railPathIsCurrent(path)) {
    items.push_back(actionItem(L::WorkbenchWorktrees(), featureReady(Feature::Worktrees),
                               [](App& w) { w.commands.run(Command::Worktrees); }));
  }
  items.push_back({});
  items.push_back(actionItem(L::WorkbenchReveal(), true, [path](App& w) {
    if (w.host) w.host->Reveal(path);
  }));
  items.push_back(actionItem(L::WorkbenchTerminal(), true, [path](App& w) {
    if (!w.host) return;
    if (auto err = w.host->OpenTerminal(path)) {
      w.reportError(err);
      w.refresh();
    }
  }));
  items.push_back(
      actionItem(L::WorkbenchCopyPath(), true, [path](App& w) { w.copyToClipboard(path); }));
  items.push_back({});
  items.push_back(
      actionItem(L::WorkbenchForgetRecent(), true, [path](App& w) { w.forgetRecent(path); }));
  return items;
}

std::vector<MenuItem> ProjectsPart::projectFolderMenu(const projectRow& row) const {
  const std::string path = projectFolderTip(row.Path);
  return {
      actionItem(L::WorkbenchReveal(), true,
                 [path](App& w) {
                   if (w.host) w.host->Reveal(path);
                 }),
      actionItem(L::WorkbenchCopyPath(), true, [path](App& w) { w.copyToClipboard(path); }),
  };
}

std::string ProjectsPart::projectRowTip(const projectRow& row) const {
  if (row.Dir) return projectFolderTip(row.Path);
  if (row.Repo.Branch.empty()) return row.Repo.Path;
  return row.Repo.Name + "\n" + row.Repo.Path + "\n" + row.Repo.Branch;
}

std::string ProjectsPart::projectEmptyText() const {
  if (!base::TrimSpace(projQuery).empty()) return L::ProjectsEmptySearch();
  if (projHiddenFilter) return L::ProjectsEmptyHidden();
  return L::ProjectsEmpty();
}

std::vector<paletteCommand> ProjectsPart::projectPaletteCommands() {
  App& a = app();
  if (!a.services.Projects) return {};
  App* w = &a;
  std::vector<paletteCommand> out;
  out.push_back(
      {paletteGroup::Repository, L::ProjectsPaletteScan(), "", "", PaletteIcon::Refresh, [w] {
         w->ensureProjectCatalog();
         if (w->services.Projects) w->services.Projects->Scan();
       }});
  out.push_back({paletteGroup::Repository, L::ProjectsPaletteAdd(), "", "", PaletteIcon::Plus,
                 [w] { w->addProjectFolder(); }});
  const std::vector<std::string> words = projectQueryWords(a.paletteQuery);
  if (words.empty()) return out;
  const auto& snap = a.projSnap;
  size_t listed = 0;
  for (const model::ProjectRepo& r : snap.Repos) {
    if (listed == kPaletteRepos) break;
    if (!projectMatchesWords(r, words) || projectPathHidden(r.Path, snap.Hidden)) continue;
    const std::string path = r.Path;
    out.push_back({paletteGroup::Repository, r.Name, r.Path, "", PaletteIcon::Branch,
                   [w, path] { w->openRepo(path); }});
    ++listed;
  }
  return out;
}

}  // namespace larkspire::views
