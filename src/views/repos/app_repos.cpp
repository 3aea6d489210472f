// Opening and switching repositories: one road from every entry point to the
// shown repository. An open runs in the background under a provisional
// identity; its result is applied only while its repository is still shown,
// otherwise it is filed into the per-repository memory.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "apperr/error.h"
#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "logging/slog.h"
#include "views/clone/requests.h"
#include "views/files/requests.h"
#include "views/repos/events.h"
#include "views/repos/repos_part.h"
#include "views/session/opened_repo.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

// The text after the last "/" or "\"; the whole path when it has none.
std::string logName(std::string_view path) {
  const size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

bool shownAs(const SessionPart& s, std::string_view path) {
  return s.gitRepo && !path.empty() && (s.gitRepo->ID == path || s.gitRepo->Root == path);
}

std::string shownRoot(const SessionPart& s) {
  return s.gitRepo ? s.gitRepo->Root : std::string();
}

}  // namespace

void ReposPart::openRepo(std::string rawPath) {
  SessionPart& s = session();
  const std::string path = repoMemoryKey(rawPath);
  if (path.empty()) return;
  // Chosen again or anew, the repository is where the keyboard works next.
  s.workFocusDue = true;
  const std::string previous = shownRoot(s);
  if (path == previous) {
    s.refresh();
    return;
  }

  if (!previous.empty()) s.repoMemory[previous] = s.captureRepoRecord();
  leaveShownRepo(path);

  if (showCachedRepo(path)) {
    logging::Default().Info("repo.switch", "via", "cache", "name", logName(path), "ready",
                            s.gitRepo && !s.gitRepo->Root.empty() && !s.gitOpening, "opening",
                            s.gitOpening, "changes",
                            s.gitStatus ? static_cast<int64_t>(s.gitStatus->Changes.size()) : 0);
    s.refresh();
    return;
  }

  logging::Default().Info("repo.switch", "via", "open", "name", logName(path));
  openAfresh(path, previous);
}

void ReposPart::leaveShownRepo(const std::string& path) {
  SessionPart& s = session();
  clearShownContents();
  s.repoEvents.publishClosed();
  // Every switch, also one served from the memory, files the commit box under
  // the repository it was written for: a message never follows the user into
  // another repository.
  s.events.publish(repos::DraftOwnerChanged{path});
}

void ReposPart::openAfresh(const std::string& path, const std::string& previousRoot) {
  SessionPart& s = session();
  adoptRepoIdentity(path);
  RepoRecord& entry = s.repoMemory[path];
  entry.Ready = false;
  entry.Opening = true;
  entry.Repo = *s.gitRepo;
  if (auto repositories = s.services().Repositories()) repositories->Activate(path);
  startGitOpen(path, previousRoot);
}

void ReposPart::followGitExecutable(std::string_view setting) {
  SessionPart& s = session();
  const std::string value(base::TrimSpace(setting));
  if (value == gitExecutable) return;
  gitExecutable = value;
  const std::string shown = shownRoot(s);
  // The shown repository keeps its tab and selection for the open.
  if (!shown.empty()) s.repoMemory[shown] = s.captureRepoRecord();
  // Opens still running may have started with the Git named before.
  std::vector<std::string> running;
  for (const auto& [key, open] : gitOpens) {
    if (open.running() && key != shown) running.push_back(key);
  }
  for (const auto& key : running) cancelGitOpen(key);
  // No record may be shown again as it was read.
  for (auto& [key, record] : s.repoMemory) {
    record.Ready = false;
    record.Opening = false;
  }
  if (shown.empty()) return;
  leaveShownRepo(shown);
  openAfresh(shown, /*previousRoot=*/"");
  s.refresh();
}

void ReposPart::adoptRepoIdentity(const std::string& path) {
  SessionPart& s = session();
  s.events.publish(repos::DraftOwnerChanged{path});

  model::Repo provisional;
  provisional.ID = provisional.Root = path;
  provisional.Name = base::BaseName(path);
  for (const auto& r : s.gitRecent()) {
    if (r.Path != path) continue;
    if (!r.Name.empty()) provisional.Name = r.Name;
    provisional.Branch = r.Branch;
    break;
  }

  s.gitOpening = true;
  s.gitStatusWait = true;
  s.gitStatusStale = false;
  s.gitRepo = std::move(provisional);
  s.requests.ask(files::ShowLoading{});
}

void ReposPart::startGitOpen(const std::string& path, const std::string& previousRoot) {
  SessionPart& s = session();
  auto repositories = s.services().Repositories();
  if (!repositories) return;
  // One load per path: a newer open of the same path, or a cancel, drops the
  // result of the run before it, so an abandoned open can never write into
  // a newer one. A result is taken whichever repository is shown by then.
  Load<model::Repo>& run = gitOpens[path];
  run.start(
      s, "git.open", TaskKind::Quiet, /*repoID=*/"",
      [repositories, path](const base::Context& ctx) {
        return openRepository(*repositories, ctx, path);
      },
      [this, path, previousRoot](base::Result<model::Repo> got) {
        const base::Err err = got ? base::Err() : got.error();
        finishGitOpen(path, previousRoot, err, got ? *got : model::Repo{});
      });
  // An inline host may already have finished the run.
  if (run.running() && path == shownRoot(s)) {
    s.gitOpenCancel = [this, path] { cancelGitOpen(path); };
  }
}

void ReposPart::cancelGitOpen(const std::string& path) {
  SessionPart& s = session();
  // A record still waiting for this open would claim an open that no longer
  // runs: the next visit must open afresh.
  if (auto m = s.repoMemory.find(path); m != s.repoMemory.end() && !m->second.Ready) {
    s.repoMemory.erase(m);
  }
  if (path == shownRoot(s)) s.gitOpenCancel = nullptr;
  if (auto it = gitOpens.find(path); it != gitOpens.end()) it->second.cancel();
}

void ReposPart::finishGitOpen(const std::string& path, const std::string& previousRoot,
                              const base::Err& err, const model::Repo& repo) {
  SessionPart& s = session();
  if (path == shownRoot(s)) s.gitOpenCancel = nullptr;

  if (err) {
    s.events.publish(repos::OpenFailed{path});
    RepoRecord& entry = s.repoMemory[path];
    entry.Ready = false;
    entry.Opening = false;
    if (shownAs(s, path)) {
      s.gitOpening = false;
      removeRepoTab(path);
      // A recent repository that cannot be opened is offered to be forgotten.
      const bool recent =
          std::ranges::any_of(s.gitRecent(), [&](const auto& r) { return r.Path == path; });
      s.reportError(err, {.ForgetRecentPath = recent ? path : std::string()});
      if (path == shownRoot(s)) {
        resetRepoSession();
        if (!previousRoot.empty() && previousRoot != path) {
          // The failure stays in view over the repository shown again.
          BannerState failed = s.takeErrorBanner();
          openRepo(previousRoot);
          s.showErrorBanner(std::move(failed));
          return;
        }
      }
      s.refresh();
      return;
    }
    if (apperr::CodeOf(err) == apperr::codes::Cancelled) {
      s.repoMemory.erase(path);
    } else {
      logging::Default().Warn("repo.open failed", "name", logName(path), "offscreen", true);
    }
    return;
  }

  // One repository, one identity: the record the open road keyed by the
  // path as given moves to the resolved Root that tabs and captures use.
  RepoRecord entry;
  if (auto it = s.repoMemory.find(path); it != s.repoMemory.end()) {
    entry = std::move(it->second);
    s.repoMemory.erase(it);
  }
  entry.Ready = true;
  entry.Opening = false;
  entry.Repo = repo;
  const std::string key = repo.Root.empty() ? path : repo.Root;
  s.repoMemory[key] = std::move(entry);
  rememberRepoTab(key);

  const bool shown = shownAs(s, path) || shownAs(s, repo.Root) || shownAs(s, repo.ID);
  if (!shown) {
    logging::Default().Info("repo.open cached", "name", repo.Name);
    return;
  }
  // Shown, the workbench files a draft typed while opening under the
  // resolved repository.
  applyOpenedRepo(repo);
}

void ReposPart::applyOpenedRepo(const model::Repo& repo) {
  SessionPart& s = session();
  takeOpenedRepo(s, repo);
  rememberRepoTab(repo.Root);
  reloadRecent(false);
  s.repoEvents.publishShown(repo.ID);
  s.refresh();
}

void ReposPart::resetRepoSession() {
  SessionPart& s = session();
  s.events.publish(repos::DraftOwnerChanged{});  // filed; the box is empty
  clearShownContents();
  // Every feature forgets what belonged to the repository, as on a switch.
  s.repoEvents.publishClosed();
  s.gitOpening = false;
  s.gitStatusWait = false;
  s.gitRepo.reset();
  s.selectWorkbenchTab(WorkbenchTab::Files);
  if (auto repositories = s.services().Repositories()) repositories->Activate("");
}

void ReposPart::openRepoDialog() {
  SessionPart& s = session();
  if (!s.host()) return;
  auto picked = s.host()->PickFolder(locales::WorkbenchOpenRepo());
  if (!picked) {
    s.reportError(picked.error());
    s.refresh();
    return;
  }
  if (!base::TrimSpace(*picked).empty()) openRepo(*picked);
}

void ReposPart::OpenFile(std::string rawPath) {
  const std::string path(base::TrimSpace(rawPath));
  if (path.empty()) return;
  // A folder opens itself; a file opens the folder that holds it; a path that
  // does not exist is opened as given, so its failure names it (its parent
  // would open some other folder without a word).
  std::error_code ec;
  const auto kind = std::filesystem::status(path, ec).type();
  const bool file = kind != std::filesystem::file_type::not_found &&
                    kind != std::filesystem::file_type::directory && !ec;
  openRepo(file ? base::DirName(path) : path);
}

void ReposPart::OpenClone() {
  session().requests.ask(clone::Open{});
  session().refresh();
}

void ReposPart::clearShownContents() {
  SessionPart& s = session();
  s.selectPath({});
  s.gitStatus.reset();
}

}  // namespace larkspire::views
