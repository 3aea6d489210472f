// The per-repository memory of a window: a capture before every switch, a
// restore on the way back, and late results filed into their repository's
// record.

#include <algorithm>
#include <utility>

#include "views/app.h"

namespace larkspire::views {

RepoRecord ReposPart::captureRepoWorkspace() {
  RepoRecord m;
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

  app().repoMemory.capture(m);

  // The moved-from containers start the next repository empty.
  app().gitStatus.reset();
  return m;
}

void ReposPart::applyRepoWorkspace(RepoRecord m) {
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
