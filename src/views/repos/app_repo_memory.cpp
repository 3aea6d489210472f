// The per-repository memory of a window as the open road uses it: showing a
// remembered repository, and forgetting records with their opens. The
// session captures and restores its own fields; each feature its share.

#include <algorithm>
#include <utility>

#include "views/files/requests.h"
#include "views/repos/repos_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

bool ReposPart::showCachedRepo(const std::string& path) {
  SessionPart& s = session();
  auto it = s.repoMemory.find(path);
  if (it == s.repoMemory.end() || !(it->second.Ready || it->second.Opening)) return false;
  // The record is taken over whole; the next capture replaces it.
  const bool ready = it->second.Ready;
  s.restoreRepoRecord(std::move(it->second));
  if (auto repositories = s.services().Repositories())
    repositories->Activate(s.gitRepo->ID.empty() ? path : s.gitRepo->ID);
  if (!ready) return true;  // its running open finishes it

  s.gitOpening = false;
  if (s.gitRepo->Root.empty()) return true;
  // A tree brought back without any listing is listed again.
  if (!s.gitRepo->Bare) s.askOnShownRepo(files::Reload{.ifUnlisted = true});
  s.repoEvents.publishShown(s.gitRepo->ID);
  return true;
}

void ReposPart::forgetRepoSession(const std::string& key) {
  session().repoMemory.erase(key);
  cancelGitOpen(key);
}

void ReposPart::forgetRepoSessionsNotIn(const std::vector<std::string>& keep) {
  std::vector<std::string> gone;
  for (const auto& [key, record] : session().repoMemory) {
    if (std::find(keep.begin(), keep.end(), key) == keep.end()) gone.push_back(key);
  }
  // Opens of paths that have no record yet stop too.
  for (const auto& [key, open] : gitOpens) {
    if (open.running() && std::find(keep.begin(), keep.end(), key) == keep.end())
      gone.push_back(key);
  }
  for (const auto& key : gone) forgetRepoSession(key);
}

}  // namespace larkspire::views
