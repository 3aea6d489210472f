// The change list's rows and selection: rebuilt from the last status with the
// sort, tree, untracked and search settings, and the selected change kept
// across rebuilds.

#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {

void App::syncGitRows() {
  gitChosen.clear();
  ++gitRowsRevision;
  if (!gitStatus) {
    gitRows.clear();
    return;
  }
  changeRowOptions o;
  o.sortMode = static_cast<int>(gitSortMode);
  o.tree = gitTreeMode;
  o.showUntracked = gitShowUntracked;
  o.search = gitSearch;
  o.collapsed = &gitCollapsedDirs;
  o.titles[0] = locales::WorkbenchStaged();
  o.titles[1] = locales::WorkbenchUnstaged();
  o.titles[2] = locales::WorkbenchConflicts();
  gitRows = buildChangeRows(gitStatus->Changes, o);
}

void App::selectGitRow(int index) {
  if (index < 0 || static_cast<size_t>(index) >= gitRows.size()) return;
  const workbenchRow& row = gitRows[static_cast<size_t>(index)];
  if (!row.file()) return;
  if (row.Path != gitSelectedPath || row.Staged != gitDiffStaged) {
    gitDiffLoadAll = false;
    gitCollapsedHunks.clear();
  }
  gitSelected = index;
  gitSelectedPath = row.Path;
  gitDiffStaged = row.Staged;
  gitDiffFailed = false;
  loadGitDiff();
}

void App::selectFirstGitRow() {
  for (size_t i = 0; i < gitRows.size(); ++i) {
    if (!gitRows[i].file()) continue;
    gitSelected = static_cast<int>(i);
    gitSelectedPath = gitRows[i].Path;
    gitDiffStaged = gitRows[i].Staged;
    loadGitDiff();
    return;
  }
  gitSelected = -1;
  gitSelectedPath.clear();
  gitDiff = {};
}

void App::reselectGitPath(const std::string& path, bool staged) {
  int either = -1;
  for (size_t i = 0; i < gitRows.size(); ++i) {
    const workbenchRow& r = gitRows[i];
    if (!r.file() || r.Path != path) continue;
    if (r.Staged == staged) {
      either = static_cast<int>(i);
      break;
    }
    if (either < 0) either = static_cast<int>(i);
  }
  if (either < 0) {
    selectFirstGitRow();
    return;
  }
  gitSelected = either;
  gitSelectedPath = gitRows[static_cast<size_t>(either)].Path;
  gitDiffStaged = gitRows[static_cast<size_t>(either)].Staged;
}

void App::relayoutChanges() {
  const std::string path = gitSelectedPath;
  const bool staged = gitDiffStaged;
  syncGitRows();
  reselectGitPath(path, staged);
  refresh();
}

void App::persistChangesLayout() {
  updateSettings([mode = gitSortMode, tree = gitTreeMode](config::Settings& s) {
    s.Git.ChangesSortMode = mode;
    s.Git.ChangesTreeMode = tree;
    return base::Err();
  });
}

void App::setGitSortMode(int mode) {
  if (gitSortMode == mode) return;
  gitSortMode = mode;
  persistChangesLayout();
  relayoutChanges();
}

void App::setGitTreeMode(bool on) {
  if (gitTreeMode == on) return;
  gitTreeMode = on;
  persistChangesLayout();
  relayoutChanges();
}

void App::toggleCollapsedDir(const std::string& key) {
  if (!gitCollapsedDirs.erase(key)) gitCollapsedDirs.insert(key);
  relayoutChanges();
}

}  // namespace larkspire::views
