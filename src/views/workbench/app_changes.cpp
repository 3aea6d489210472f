// The change list's rows and selection: rebuilt from the last status with the
// sort, tree, untracked and search settings, and the selected change kept
// across rebuilds.

#include <algorithm>
#include <array>

#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "views/framework/free_off_main.h"
#include "views/session/session_part.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

// The titles of the Staged, Unstaged and Conflicts groups.
std::array<std::string, 3> changeGroupTitles() {
  return {locales::WorkbenchStaged(), locales::WorkbenchUnstaged(), locales::WorkbenchConflicts()};
}

}  // namespace

// Gathers what the rows depend on besides the status itself. syncGitRows compares the whole value
// with the one prepared rows were built with, so a new setting that changes the rows belongs here
// too, or stale rows would pass as current.
changeRowSettings WorkbenchPart::gitRowSettings() const {
  changeRowSettings s;
  s.sortMode = static_cast<int>(gitSortMode);
  s.tree = gitTreeMode;
  s.showUntracked = gitShowUntracked;
  s.search = gitSearch;
  s.collapsed = gitCollapsedDirs;
  s.titles = changeGroupTitles();
  s.locale = locales::CurrentLocale();
  return s;
}

// Replaces the rows and drops the chosen set, but leaves gitSelected as it was: that index may now
// name another row, so a caller picks the selection again afterwards, as relayoutChanges does.
void WorkbenchPart::syncGitRows(preparedChangeRows prepared) {
  gitChosen.clear();
  ++gitRowsRevision;
  gitRowsDigest.reset();
  // The list's copy of the rows before stays here while the list is not
  // shown; a large one is freed off the main thread.
  if (gitListRows.rows.size() >= kFreeOffMainFrom) freeOffMainThread(std::move(gitListRows));
  // A moved-from value has no promised content, so it is emptied explicitly.
  gitListRows = {};
  if (!session().gitStatus) {
    gitRows.clear();
    return;
  }
  changeRowSettings settings = gitRowSettings();
  gitRowsLocale = settings.locale;
  // Rows prepared under other settings, say before a sort change, are passed over and built anew
  // below.
  if (prepared.ready && prepared.settings == settings) {
    // Large rows replaced are freed off the main thread.
    if (gitRows.size() >= kFreeOffMainFrom) freeOffMainThread(std::move(gitRows));
    gitRows = std::move(prepared.rows);
    // Read before the next line moves prepared.list away.
    gitRowsDigest = prepared.list.digest;
    gitListRows = std::move(prepared.list);
    gitListHeaders = std::move(prepared.headers);
    gitListHeights = std::move(prepared.heights);
    // Equal revisions mark the list's copy as made from these very rows; the build below leaves
    // this one behind.
    gitListRowsRevision = gitRowsRevision;
    return;
  }
  gitRows = buildChangeRows(session().gitStatus->Changes, settings.options());
}

// Swaps the group titles in place after a language change. No row is added, removed or moved, so
// the selected index stays valid without a reselect.
void WorkbenchPart::retitleGitRows() {
  std::string locale = locales::CurrentLocale();
  if (locale == gitRowsLocale) return;
  gitRowsLocale = std::move(locale);
  const std::array<std::string, 3> titles = changeGroupTitles();
  for (workbenchRow& r : gitRows) {
    // Group indexes the titles in the order of changeGroupTitles; folder rows keep their text.
    if (!r.Header.empty() && !r.Dir) r.Header = titles[static_cast<size_t>(r.Group)];
  }
  ++gitRowsRevision;
  gitRowsDigest.reset();
  gitListRows = {};
}

void WorkbenchPart::selectGitRow(int index) {
  if (index < 0 || static_cast<size_t>(index) >= gitRows.size()) return;
  const workbenchRow& row = gitRows[static_cast<size_t>(index)];
  if (!row.file()) return;
  // Path and side together name a diff: going from the unstaged to the staged row of one file
  // resets the folds, while selecting the same row again keeps them. Compared before both are
  // overwritten below.
  if (row.Path != session().gitSelectedPath() || row.Staged != gitDiffStaged) {
    gitDiffLoadAll = false;
    gitCollapsedHunks.clear();
  }
  gitSelected = index;
  session().selectPath(row.Path);
  gitDiffStaged = row.Staged;
  gitDiffFailed = false;
  loadGitDiff();
}

bool WorkbenchPart::gitSelectedConflicted() const {
  const SessionPart& s = session();
  if (!s.gitStatus) return false;
  const std::vector<model::Change>& changes = s.gitStatus->Changes;
  // A status lists a path once, so the selected row's change is the one.
  if (gitSelected >= 0 && static_cast<size_t>(gitSelected) < gitRows.size()) {
    const workbenchRow& r = gitRows[static_cast<size_t>(gitSelected)];
    // The row's index into the changes is trusted only if it is in range and still names the same
    // path; otherwise the scan below decides.
    if (r.file() && r.Path == s.gitSelectedPath() && r.Change >= 0 &&
        static_cast<size_t>(r.Change) < changes.size() &&
        changes[static_cast<size_t>(r.Change)].Path == r.Path) {
      return changes[static_cast<size_t>(r.Change)].Conflict;
    }
  }
  return std::ranges::any_of(
      changes, [&](const model::Change& c) { return c.Path == s.gitSelectedPath() && c.Conflict; });
}

// Steps through the conflicts in the status's order, not the rows' order.
void WorkbenchPart::selectAdjacentConflict(int delta) {
  if (!session().gitStatus) return;
  const auto& changes = session().gitStatus->Changes;
  std::vector<int> conflicted;
  for (size_t i = 0; i < changes.size(); ++i) {
    if (changes[i].Conflict) conflicted.push_back(static_cast<int>(i));
  }
  if (conflicted.empty()) return;
  int selectedChange = -1;
  if (gitSelected >= 0 && static_cast<size_t>(gitSelected) < gitRows.size()) {
    const workbenchRow& r = gitRows[static_cast<size_t>(gitSelected)];
    if (r.Header.empty() && !r.Dir) selectedChange = r.Change;
  }
  int current = -1;
  for (size_t k = 0; k < conflicted.size(); ++k) {
    const int c = conflicted[k];
    if (c == selectedChange ||
        changes[static_cast<size_t>(c)].Path == session().gitSelectedPath()) {
      current = static_cast<int>(k);
      break;
    }
  }
  const int n = static_cast<int>(conflicted.size());
  // The second modulo wraps negative steps: with 3 conflicts, current 0 and delta -1, (-1 + 3) % 3
  // gives 2, the last. With no conflict selected, either direction starts at the first.
  const int target = current < 0 ? conflicted[0] : conflicted[((current + delta) % n + n) % n];
  // A conflict that has no file row at present leaves the selection unchanged.
  for (size_t i = 0; i < gitRows.size(); ++i) {
    const workbenchRow& r = gitRows[i];
    if (r.Header.empty() && !r.Dir && r.Change == target) {
      selectGitRow(static_cast<int>(i));
      session().refresh();
      return;
    }
  }
}

void WorkbenchPart::selectFirstGitRow() {
  for (size_t i = 0; i < gitRows.size(); ++i) {
    if (!gitRows[i].file()) continue;
    gitSelected = static_cast<int>(i);
    session().selectPath(gitRows[i].Path);
    gitDiffStaged = gitRows[i].Staged;
    loadGitDiff();
    return;
  }
  // No file row is left, so path and diff are cleared with the index.
  gitSelected = -1;
  session().selectPath({});
  gitDiff = {};
}

// Prefers the same path on the same side, then the path on the other side, then the first file. A
// selected unstaged file that is now only staged is thus followed to its staged row. Only the last
// fallback loads a diff.
void WorkbenchPart::reselectGitPath(const std::string& path, bool staged) {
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
  session().selectPath(gitRows[static_cast<size_t>(either)].Path);
  gitDiffStaged = gitRows[static_cast<size_t>(either)].Staged;
}

void WorkbenchPart::relayoutChanges() {
  // Path and side are kept because row indexes do not survive the rebuild.
  const std::string path = session().gitSelectedPath();
  const bool staged = gitDiffStaged;
  syncGitRows();
  reselectGitPath(path, staged);
  session().refresh();
}

void WorkbenchPart::persistChangesLayout() {
  session().updateSettings([mode = gitSortMode, tree = gitTreeMode](config::Settings& s) {
    s.Git.ChangesSortMode = mode;
    s.Git.ChangesTreeMode = tree;
    return base::Err();
  });
}

void WorkbenchPart::setGitSortMode(int mode) {
  if (gitSortMode == mode) return;
  gitSortMode = mode;
  persistChangesLayout();
  relayoutChanges();
}

void WorkbenchPart::setGitTreeMode(bool on) {
  if (gitTreeMode == on) return;
  gitTreeMode = on;
  persistChangesLayout();
  relayoutChanges();
}

void WorkbenchPart::toggleCollapsedDir(const std::string& key) {
  // erase returns 0 when the key was not folded, which makes this a toggle. Folds are not written
  // to the settings.
  if (!gitCollapsedDirs.erase(key)) gitCollapsedDirs.insert(key);
  relayoutChanges();
}

}  // namespace larkspire::views
