// The per-repository memory of a window: a capture before every switch, a
// restore on the way back, and late results filed into their repository's
// record.

#include <algorithm>
#include <utility>

#include "views/app.h"

namespace larkspire::views {

repoSessionMemory App::captureRepoWorkspace() {
  repoSessionMemory m;
  m.HasTab = true;
  m.Tab = workbenchTab;
  m.SelectedPath = gitSelectedPath;
  m.Ready = gitRepo && !gitRepo->Root.empty() && !gitOpening;
  m.Opening = gitOpening;
  m.Repo = gitRepo.value_or(model::Repo{});

  m.StatusWait = gitStatusWait;
  m.StatusStale = gitStatusStale;
  m.Status = std::move(gitStatus);
  m.Selected = gitSelected;
  m.Search = gitSearch;
  m.Collapsed = std::move(gitCollapsedDirs);
  m.Diff = std::move(gitDiff);
  m.DiffStaged = gitDiffStaged;
  m.DiffIgnoreWS = gitDiffShownIgnoreWS;

  m.History = std::move(gitHistory);
  m.HistoryPath = gitHistoryPath;
  m.HistoryRef = gitHistoryRef;
  m.HistoryBranch = gitHistoryBranch;
  m.HistoryBranchLabel = gitHistoryBranchLabel;
  m.HistorySearch = gitHistorySearch;
  m.HistoryHasMore = gitHistoryHasMore;
  m.HistorySeq = gitHistorySeq.load();
  m.HistoryReloading = gitHistoryReloading;
  m.HistoryStale = gitHistoryStale;
  m.HistoryAll = gitHistoryAll;
  m.CommitSelected = gitCommitSelected;
  m.CommitDetail = std::move(gitCommitDetail);
  m.CommitIgnoreWS = gitCommitIgnoreWS;

  m.Branches = std::move(gitBranches);
  m.BranchSelected = gitBranchSelected;
  m.BranchSearch = gitBranchSearch;
  m.Stashes = std::move(gitStashes);
  m.StashCounts = std::move(gitStashCounts);
  m.StashSelected = gitStashSelected;
  m.StashSearch = gitStashSearch;
  m.Worktrees = std::move(gitWorktrees);
  m.Remotes = std::move(gitRemotes);

  // The moved-from containers start the next repository empty.
  gitStatus.reset();
  gitCollapsedDirs.clear();
  gitDiff = {};
  gitHistory.clear();
  gitCommitDetail = {};
  gitBranches.clear();
  gitStashes.clear();
  gitStashCounts.clear();
  gitWorktrees.clear();
  gitRemotes.clear();
  return m;
}

void App::applyRepoWorkspace(repoSessionMemory m) {
  // What the record does not hold belongs to the repository shown before.
  resetRepoContents();
  gitOpening = m.Opening;
  gitRepo = m.Repo;
  if (m.HasTab && m.Tab >= 0 && m.Tab <= 4) workbenchTab = m.Tab;

  gitStatusWait = m.StatusWait;
  gitStatusStale = m.StatusStale;
  gitStatus = std::move(m.Status);
  gitSelected = m.Selected;
  gitSelectedPath = m.SelectedPath;
  gitSearch = std::move(m.Search);
  gitCollapsedDirs = std::move(m.Collapsed);
  gitDiff = std::move(m.Diff);
  gitDiffStaged = m.DiffStaged;
  gitDiffShownIgnoreWS = m.DiffIgnoreWS;
  setGitDiffRows(buildDiffRows(nullptr, gitDiff));
  gitChosen.clear();

  gitHistory = std::move(m.History);
  gitHistoryPath = std::move(m.HistoryPath);
  gitHistoryRef = std::move(m.HistoryRef);
  gitHistoryBranch = std::move(m.HistoryBranch);
  gitHistoryBranchLabel = std::move(m.HistoryBranchLabel);
  gitHistorySearch = std::move(m.HistorySearch);
  gitHistoryHasMore = m.HistoryHasMore;
  // A history load started before the switch away is still accepted.
  gitHistorySeq.store(m.HistorySeq);
  gitHistoryReloading = m.HistoryReloading;
  gitHistoryStale = m.HistoryStale;
  gitHistoryAll = m.HistoryAll;
  gitCommitSelected = m.CommitSelected;
  gitCommitDetail = std::move(m.CommitDetail);
  gitCommitIgnoreWS = m.CommitIgnoreWS;

  gitBranches = std::move(m.Branches);
  gitBranchSelected = m.BranchSelected;
  gitBranchSearch = std::move(m.BranchSearch);
  gitStashes = std::move(m.Stashes);
  gitStashCounts = std::move(m.StashCounts);
  gitStashSelected = m.StashSelected;
  gitStashSearch = std::move(m.StashSearch);
  gitWorktrees = std::move(m.Worktrees);
  gitRemotes = std::move(m.Remotes);

  if (m.Tab == 1 && !m.SelectedPath.empty()) restoreSelectedPath = m.SelectedPath;
  syncGitRows();
}

bool App::showCachedRepo(const std::string& path) {
  auto it = repoMemory.find(path);
  if (it == repoMemory.end() || !(it->second.Ready || it->second.Opening)) return false;
  // The record is taken over whole; the next capture replaces it.
  const bool ready = it->second.Ready;
  applyRepoWorkspace(std::move(it->second));
  if (services.Git) services.Git->Activate(gitRepo->ID.empty() ? path : gitRepo->ID);
  if (!ready) return true;  // its running open finishes it

  gitOpening = false;
  if (gitRepo->Root.empty()) return true;
  refreshGit();
  if (!gitRepo->Bare) reloadFilesRoot();  // the tree keeps no listing of its own yet
  if (gitHistory.empty()) reloadHistory();
  if (gitBranches.empty()) reloadBranches();
  if (gitStashes.empty()) reloadStashes();
  if (gitWorktrees.empty()) seam("reloadWorktrees");
  if (gitRemotes.empty()) seam("reloadRemotes");
  // The switch emptied the identity and signing forms: fill them for this one.
  loadGitIdentity();
  if (settingsOpen) loadGitSigning();
  return true;
}

void App::patchSession(std::string_view key,
                       const std::function<void(repoSessionMemory&)>& change) {
  if (key.empty()) return;
  auto it = repoMemory.find(std::string(key));
  if (it == repoMemory.end()) {
    for (it = repoMemory.begin(); it != repoMemory.end(); ++it) {
      if (repoMemoryMatches(it->first, it->second, key)) break;
    }
  }
  if (it == repoMemory.end()) return;  // forgotten meanwhile: dropped
  change(it->second);
}

void App::forgetRepoSession(const std::string& key) {
  repoMemory.erase(key);
  cancelGitOpen(key);
}

void App::forgetRepoSessionsNotIn(const std::vector<std::string>& keep) {
  std::vector<std::string> gone;
  for (const auto& [key, record] : repoMemory) {
    if (std::find(keep.begin(), keep.end(), key) == keep.end()) gone.push_back(key);
  }
  // Opens of paths that have no record yet stop too.
  for (const auto& [key, cancel] : gitOpenCancels) {
    if (std::find(keep.begin(), keep.end(), key) == keep.end()) gone.push_back(key);
  }
  for (const auto& key : gone) forgetRepoSession(key);
}

}  // namespace larkspire::views
