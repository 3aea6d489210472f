// The per-repository memory of a window: a capture before every switch, a
// restore on the way back, and late results filed into their repository's
// record.

#include <algorithm>
#include <utility>

#include "views/app.h"

namespace larkspire::views {

repoSessionMemory ReposPart::captureRepoWorkspace() {
  repoSessionMemory m;
  m.HasTab = true;
  m.Tab = app().workbenchTab;
  m.SelectedPath = app().gitSelectedPath;
  m.Ready = app().gitRepo && !app().gitRepo->Root.empty() && !app().gitOpening;
  m.Opening = app().gitOpening;
  m.Repo = app().gitRepo.value_or(model::Repo{});
  m.Banner = app().takeErrorBanner();

  m.StatusWait = app().gitStatusWait;
  m.StatusStale = app().gitStatusStale;
  m.Status = std::move(app().gitStatus);
  m.Selected = app().gitSelected;
  m.Search = app().gitSearch;
  m.Collapsed = std::move(app().gitCollapsedDirs);
  m.Diff = std::move(app().gitDiff);
  m.DiffStaged = app().gitDiffStaged;
  m.DiffIgnoreWS = app().gitDiffShownIgnoreWS;

  m.History = std::move(app().gitHistory);
  m.HistoryLoaded = app().gitHistoryLoaded;
  m.HistoryPath = app().gitHistoryPath;
  m.HistoryRef = app().gitHistoryRef;
  m.HistoryBranch = app().gitHistoryBranch;
  m.HistoryBranchLabel = app().gitHistoryBranchLabel;
  m.HistorySearch = app().gitHistorySearch;
  m.HistoryHasMore = app().gitHistoryHasMore;
  m.HistoryReloading = app().gitHistoryReloading;
  m.HistoryStale = app().gitHistoryStale;
  m.HistoryAll = app().gitHistoryAll;
  m.CommitSelected = app().gitCommitSelected;
  m.CommitDetail = std::move(app().gitCommitDetail);
  m.CommitRows = std::move(app().gitCommitRows);
  m.CommitIgnoreWS = app().gitCommitIgnoreWS;

  m.Branches = std::move(app().gitBranches);
  m.BranchSelected = app().gitBranchSelected;
  m.BranchSearch = app().gitBranchSearch;
  m.BranchCommits = std::move(app().gitBranchCommits);
  m.BranchTotal = app().gitBranchTotal;
  m.Stashes = std::move(app().gitStashes);
  m.StashFiles = std::move(app().gitStashFiles);
  m.StashCounts = std::move(app().gitStashCounts);
  m.StashSelected = app().gitStashSelected;
  m.StashSearch = app().gitStashSearch;
  m.Worktrees = std::move(app().gitWorktrees);
  m.Remotes = std::move(app().gitRemotes);

  m.FilesRepoID = std::move(app().filesRepoID);
  m.FilesSelected = app().filesSelected;
  m.FilesSelectedPath = app().filesSelectedPath;
  m.FilesSelectedDir = app().filesSelectedDir;
  m.FilesExpanded = std::move(app().filesExpanded);
  m.FilesChildren = std::move(app().filesChildren);
  m.FilesDirLoading = std::move(app().filesDirLoading);
  m.FilesBadges = app().filesBadges;
  m.FilesLoading = app().filesLoading;
  m.FilesTreeTruncated = app().filesTreeTruncated;

  // The moved-from containers start the next repository empty.
  app().gitStatus.reset();
  app().gitCollapsedDirs.clear();
  app().gitDiff = {};
  app().gitHistory.clear();
  ++app().gitHistoryRevision;
  app().gitCommitDetail = {};
  app().gitCommitRows.clear();
  ++app().gitCommitRowsRevision;
  app().gitBranches.clear();
  app().gitBranchCommits.clear();
  app().gitStashes.clear();
  app().gitStashFiles.clear();
  app().gitStashCounts.clear();
  app().gitWorktrees.clear();
  app().gitRemotes.clear();
  app().resetFilesState();  // the next repository lists its own tree
  app().filesRepoID.clear();
  return m;
}

void ReposPart::applyRepoWorkspace(repoSessionMemory m) {
  // What the record does not hold belongs to the repository shown before.
  resetRepoContents();
  app().gitOpening = m.Opening;
  app().gitRepo = m.Repo;
  app().showErrorBanner(std::move(m.Banner));
  if (m.HasTab && m.Tab >= 0 && m.Tab <= 4) app().workbenchTab = m.Tab;

  app().gitStatusWait = m.StatusWait;
  app().gitStatusStale = m.StatusStale;
  app().gitStatus = std::move(m.Status);
  app().gitSelected = m.Selected;
  app().gitSelectedPath = m.SelectedPath;
  app().gitSearch = std::move(m.Search);
  app().gitCollapsedDirs = std::move(m.Collapsed);
  app().gitDiff = std::move(m.Diff);
  app().gitDiffStaged = m.DiffStaged;
  app().gitDiffShownIgnoreWS = m.DiffIgnoreWS;
  app().setGitDiffRows(buildDiffRows(nullptr, app().gitDiff));
  app().gitChosen.clear();

  app().gitHistory = std::move(m.History);
  ++app().gitHistoryRevision;
  app().gitHistoryLoaded = m.HistoryLoaded;
  app().gitHistoryPath = std::move(m.HistoryPath);
  app().gitHistoryRef = std::move(m.HistoryRef);
  app().gitHistoryBranch = std::move(m.HistoryBranch);
  app().gitHistoryBranchLabel = std::move(m.HistoryBranchLabel);
  app().gitHistorySearch = std::move(m.HistorySearch);
  app().gitHistoryHasMore = m.HistoryHasMore;
  app().gitHistoryReloading = m.HistoryReloading;
  app().gitHistoryStale = m.HistoryStale;
  app().gitHistoryAll = m.HistoryAll;
  app().gitCommitSelected = m.CommitSelected;
  app().gitCommitDetail = std::move(m.CommitDetail);
  app().gitCommitRows = std::move(m.CommitRows);
  ++app().gitCommitRowsRevision;
  app().gitCommitIgnoreWS = m.CommitIgnoreWS;

  app().gitBranches = std::move(m.Branches);
  app().gitBranchSelected = m.BranchSelected;
  app().gitBranchSearch = std::move(m.BranchSearch);
  app().rebuildBranchRows();  // the rows and their selection follow the list
  app().gitBranchCommits = std::move(m.BranchCommits);
  app().gitBranchTotal = m.BranchTotal;
  app().gitStashes = std::move(m.Stashes);
  app().gitStashFiles = std::move(m.StashFiles);
  app().gitStashFileChosen.assign(app().gitStashFiles.size(), false);
  ++app().gitStashFilesRevision;
  app().gitStashCounts = std::move(m.StashCounts);
  app().gitStashSelected = m.StashSelected;
  app().gitStashSearch = std::move(m.StashSearch);
  app().gitWorktrees = std::move(m.Worktrees);
  app().gitRemotes = std::move(m.Remotes);

  // The tree comes back as it was; the preview, search and clipboard
  // belong to the window and start empty for this repository.
  app().resetFilesState();
  app().filesRepoID = std::move(m.FilesRepoID);
  app().filesSelectedPath = std::move(m.FilesSelectedPath);
  app().filesSelectedDir = m.FilesSelectedDir;
  app().filesExpanded = std::move(m.FilesExpanded);
  app().filesChildren = std::move(m.FilesChildren);
  app().filesDirLoading = std::move(m.FilesDirLoading);
  app().filesBadges = std::move(m.FilesBadges);
  app().filesLoading = m.FilesLoading;
  app().filesTreeTruncated = m.FilesTreeTruncated;
  app().rebuildFilesRows();

  if (m.Tab == 1 && !m.SelectedPath.empty()) restoreSelectedPath = m.SelectedPath;
  app().syncGitRows();
}

bool ReposPart::showCachedRepo(const std::string& path) {
  auto it = app().repoMemory.find(path);
  if (it == app().repoMemory.end() || !(it->second.Ready || it->second.Opening)) return false;
  // The record is taken over whole; the next capture replaces it.
  const bool ready = it->second.Ready;
  applyRepoWorkspace(std::move(it->second));
  if (auto repositories = app().services.Repositories())
    repositories->Activate(app().gitRepo->ID.empty() ? path : app().gitRepo->ID);
  if (!ready) return true;  // its running open finishes it

  app().gitOpening = false;
  if (app().gitRepo->Root.empty()) return true;
  app().refreshGit();
  // A tree brought back without any listing is listed again.
  if (!app().gitRepo->Bare && app().filesChildren.empty())
    app().runOnShownRepo(Command::ReloadFiles);
  if (app().gitHistory.empty()) app().runOnShownRepo(Command::ReloadHistory);
  if (app().gitBranches.empty()) app().runOnShownRepo(Command::ReloadBranches);
  if (app().gitStashes.empty()) app().runOnShownRepo(Command::ReloadStashes);
  if (app().gitWorktrees.empty()) app().runOnShownRepo(Command::ReloadWorktrees);
  if (app().gitRemotes.empty()) app().runOnShownRepo(Command::ReloadRemotes);
  // The switch emptied the signature strip of the remembered commit.
  if (!app().gitCommitDetail.Hash.empty()) app().loadCommitSignature(app().gitCommitDetail.Hash);
  // The switch emptied the identity and signing forms: fill them for this one.
  app().loadGitIdentity();
  if (app().settingsOpen) app().loadGitSigning();
  // A jump from the workspace page waits for this repository.
  app().applyPendingActivityCommit(path);
  app().applyPendingCodeMatch(path);
  app().repoEvents.publishShown(app().gitRepo->ID);
  return true;
}

void ReposPart::forgetRepoSession(const std::string& key) {
  app().repoMemory.erase(key);
  cancelGitOpen(key);
}

void ReposPart::forgetRepoSessionsNotIn(const std::vector<std::string>& keep) {
  std::vector<std::string> gone;
  for (const auto& [key, record] : app().repoMemory) {
    if (std::find(keep.begin(), keep.end(), key) == keep.end()) gone.push_back(key);
  }
  // Opens of paths that have no record yet stop too.
  for (const auto& [key, cancel] : gitOpenCancels) {
    if (std::find(keep.begin(), keep.end(), key) == keep.end()) gone.push_back(key);
  }
  for (const auto& key : gone) forgetRepoSession(key);
}

}  // namespace larkspire::views
