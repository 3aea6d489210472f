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

  app().repoMemory.capture(m);

  // The moved-from containers start the next repository empty.
  app().gitStatus.reset();
  app().gitHistory.clear();
  ++app().gitHistoryRevision;
  app().gitCommitDetail = {};
  app().gitCommitRows.clear();
  ++app().gitCommitRowsRevision;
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
  app().gitSelectedPath = m.SelectedPath;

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
  // Every feature's share, the change list's rows last built from the
  // status above.
  app().repoMemory.restore(m);

  if (m.Tab == 1 && !m.SelectedPath.empty()) app().restoreSelectedPath = m.SelectedPath;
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
  // The switch emptied the signature strip of the remembered commit.
  if (!app().gitCommitDetail.Hash.empty()) app().loadCommitSignature(app().gitCommitDetail.Hash);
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
