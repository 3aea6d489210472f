// Opening and switching repositories: one road from every entry point to the
// shown repository. An open runs in the background under a provisional
// identity; its result is applied only while its repository is still shown,
// otherwise it is filed into the per-repository memory.

#include <filesystem>
#include <memory>
#include <system_error>

#include "apperr/error.h"
#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "logging/slog.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

// The text after the last "/" or "\"; the whole path when it has none.
std::string logName(std::string_view path) {
  const size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

bool shownAs(const App& app, std::string_view path) {
  return app.gitRepo && !path.empty() && (app.gitRepo->ID == path || app.gitRepo->Root == path);
}

std::string shownRoot(const App& app) {
  return app.gitRepo ? app.gitRepo->Root : std::string();
}

// A folder without Git metadata.
bool plainFolder(const model::Repo& r) {
  return r.GitDir.empty() && r.Branch.empty() && r.Head.empty() && !r.Bare && !r.Detached;
}

}  // namespace

void ReposPart::openRepo(std::string rawPath) {
  const std::string path = repoMemoryKey(rawPath);
  if (path.empty()) return;
  const std::string previous = shownRoot(app());
  if (path == previous) return;

  if (!previous.empty()) app().repoMemory[previous] = captureRepoWorkspace();
  app().repoEvents.publishClosed();
  // Every switch, also one served from the memory, files the commit box under
  // the repository it was written for: a message never follows the user into
  // another repository.
  app().swapCommitDraft(path);

  if (showCachedRepo(path)) {
    logging::Default().Info(
        "repo.switch", "via", "cache", "name", logName(path), "ready",
        app().gitRepo && !app().gitRepo->Root.empty() && !app().gitOpening, "opening",
        app().gitOpening, "changes",
        app().gitStatus ? static_cast<int64_t>(app().gitStatus->Changes.size()) : 0);
    app().refresh();
    return;
  }

  logging::Default().Info("repo.switch", "via", "open", "name", logName(path));
  adoptRepoIdentity(path);
  RepoRecord& entry = app().repoMemory[path];
  entry.Ready = false;
  entry.Opening = true;
  entry.Repo = *app().gitRepo;
  if (auto repositories = app().services.Repositories()) repositories->Activate(path);
  startGitOpen(path, previous);
}

void ReposPart::adoptRepoIdentity(const std::string& path) {
  app().swapCommitDraft(path);

  model::Repo provisional;
  provisional.ID = provisional.Root = path;
  provisional.Name = base::BaseName(path);
  for (const auto& r : app().gitRecent) {
    if (r.Path != path) continue;
    if (!r.Name.empty()) provisional.Name = r.Name;
    provisional.Branch = r.Branch;
    break;
  }

  app().gitOpening = true;
  app().gitStatusWait = true;
  app().gitStatusStale = false;
  app().gitStatusRetryN = 0;
  app().gitStatusRetryAt = {};
  app().gitStatusLoad.outdate();  // a read in flight lands in its repository's memory
  app().gitRepo = std::move(provisional);
  resetRepoContents();
  app().filesLoading = true;
  app().gitHistoryReloading = true;
}

void ReposPart::startGitOpen(const std::string& path, const std::string& previousRoot) {
  if (!app().services.Repositories()) return;
  // A token per run: a result of a run that was cancelled or replaced finds
  // another token (or none) under its path and is dropped, so an abandoned
  // open can never write into a newer one of the same path.
  const uint64_t token = ++gitOpenToken;
  gitOpenRuns[path] = token;
  auto repositories = app().services.Repositories();
  auto result = std::make_shared<model::Repo>();
  CancelFunc cancel = app().background(
      "git.open", TaskKind::Quiet,
      [repositories, path, result](const base::Context& ctx) -> base::Err {
        auto opened = repositories->Open(ctx, path);
        if (!opened) return opened.error();
        // A folder inside a work tree opens its repository at the top level
        // the service found, never as a repository of its own.
        if (!opened->Bare && !opened->GitRoot.empty() && opened->GitRoot != opened->Root) {
          opened = repositories->Open(ctx, opened->GitRoot);
          if (!opened) return opened.error();
        }
        *result = std::move(*opened);
        return {};
      },
      [this, path, token, previousRoot, result](const base::Err& err) {
        finishGitOpen(path, token, previousRoot, err, *result);
      });
  if (gitOpenRuns.contains(path) && gitOpenRuns[path] == token) {
    // An inline host may already have finished the run.
    gitOpenCancels[path] = cancel;
    if (path == shownRoot(app())) app().gitOpenCancel = cancel;
  }
}

void ReposPart::cancelGitOpen(const std::string& path) {
  gitOpenRuns.erase(path);
  // A record still waiting for this open would claim an open that no longer
  // runs: the next visit must open afresh.
  if (auto m = app().repoMemory.find(path); m != app().repoMemory.end() && !m->second.Ready) {
    app().repoMemory.erase(m);
  }
  auto it = gitOpenCancels.find(path);
  if (path == shownRoot(app())) app().gitOpenCancel = nullptr;
  if (it == gitOpenCancels.end()) return;
  CancelFunc cancel = std::move(it->second);
  gitOpenCancels.erase(it);
  if (cancel) cancel();
}

void ReposPart::finishGitOpen(const std::string& path, uint64_t token,
                              const std::string& previousRoot, const base::Err& err,
                              const model::Repo& repo) {
  auto run = gitOpenRuns.find(path);
  if (run == gitOpenRuns.end() || run->second != token) return;  // abandoned run
  gitOpenRuns.erase(run);
  gitOpenCancels.erase(path);
  if (path == shownRoot(app())) app().gitOpenCancel = nullptr;

  if (err) {
    app().dropWorkspaceJumps(path);
    RepoRecord& entry = app().repoMemory[path];
    entry.Ready = false;
    entry.Opening = false;
    if (shownAs(app(), path)) {
      app().gitOpening = false;
      removeRepoTab(path);
      app().reportError(err);
      for (const auto& r : app().gitRecent) {
        if (r.Path == path) {
          app().forgetRecentPath = path;
          break;
        }
      }
      if (path == shownRoot(app())) {
        resetRepoSession();
        if (!previousRoot.empty() && previousRoot != path) {
          // The failure stays in view over the repository shown again.
          BannerState failed = app().takeErrorBanner();
          openRepo(previousRoot);
          app().showErrorBanner(std::move(failed));
          return;
        }
      }
      app().refresh();
      return;
    }
    if (apperr::CodeOf(err) == apperr::codes::Cancelled) {
      app().repoMemory.erase(path);
    } else {
      logging::Default().Warn("repo.open failed", "name", logName(path), "offscreen", true);
    }
    return;
  }

  // One repository, one identity: the record the open road keyed by the
  // path as given moves to the resolved Root that tabs and captures use.
  RepoRecord entry;
  if (auto it = app().repoMemory.find(path); it != app().repoMemory.end()) {
    entry = std::move(it->second);
    app().repoMemory.erase(it);
  }
  entry.Ready = true;
  entry.Opening = false;
  entry.Repo = repo;
  const std::string key = repo.Root.empty() ? path : repo.Root;
  app().repoMemory[key] = std::move(entry);
  rememberRepoTab(key);

  const bool shown = shownAs(app(), path) || shownAs(app(), repo.Root) || shownAs(app(), repo.ID);
  if (!shown) {
    logging::Default().Info("repo.open cached", "name", repo.Name);
    return;
  }
  if (app().commitDraftKey == path && key != path) {
    // The draft typed while opening belongs to the resolved repository.
    app().commitDraftKey = key;
  }
  applyOpenedRepo(repo);
}

void ReposPart::applyOpenedRepo(const model::Repo& repo) {
  app().clearError();
  app().repoEvents.publishClosed();
  app().gitOpening = false;
  app().gitRepo = repo;
  if (auto repositories = app().services.Repositories()) repositories->Activate(repo.ID);
  rememberRepoTab(repo.Root);

  if (auto it = app().repoMemory.find(repo.Root); it != app().repoMemory.end()) {
    const RepoRecord& m = it->second;
    if (m.HasTab && m.Tab >= 0 && m.Tab <= 4) {
      app().workbenchTab = m.Tab;
      if (m.Tab == 1) app().restoreSelectedPath = m.SelectedPath;
    }
  }
  app().repoOpenedAt = base::Time::Now();
  app().lastFetchAt = {};
  app().gitStageAll = app().gitStageAllByDefault;

  if (repo.Bare) {
    app().workbenchTab = 2;
    app().ShowToast(locales::WorkbenchBareTitle());
  } else if (repo.Root.empty() || plainFolder(repo)) {
    app().workbenchTab = 1;  // Changes, which says the folder is not a repository
  }

  // The history, branch, stash, worktree and remote lists load themselves
  // when the repository is shown.
  if (app().workbenchTab == 0) app().runOnShownRepo(Command::ReloadFiles);
  reloadRecent(false);
  app().refreshGit();
  app().repoEvents.publishShown(repo.ID);
  app().refresh();
}

void ReposPart::resetRepoSession() {
  app().commands.run(Command::SwapCommitDraft);  // filed; the box is empty
  app().gitOpening = false;
  app().gitStatusWait = false;
  app().gitStatusLoad.outdate();  // a read in flight lands in its repository's memory
  app().gitRepo.reset();
  resetRepoContents();
  app().resetGitConfigForms();
  app().workbenchTab = 1;  // Changes
  if (auto repositories = app().services.Repositories()) repositories->Activate("");
}

void ReposPart::openRepoDialog() {
  if (!app().host) return;
  auto picked = app().host->PickFolder(locales::WorkbenchOpenRepo());
  if (!picked) {
    app().reportError(picked.error());
    app().refresh();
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
  app().commands.run(Command::Clone);
  app().refresh();
}

void ReposPart::resetRepoContents() {
  // loading flags
  app().gitHistoryReloading = app().gitHistoryLoadingMore = app().gitHistoryLoadMoreFailed = false;
  // changes and diff
  app().gitSelectedPath.clear();
  app().restoreSelectedPath.clear();
  app().gitDiff = {};
  app().gitStatus.reset();
  app().gitSelected = -1;
  app().gitSearch.clear();
  app().gitCollapsedDirs.clear();
  app().syncGitRows();  // the rows point into the status just dropped
  app().gitDiffFailed = false;
  // diff viewer: a late load of the previous repository lands nowhere (nor
  // does a preview's: clearGitImage and closeGitMarkdownPreview below)
  app().gitDiffLoad.cancel();
  app().gitStatsLoad.cancel();
  app().cancelGroupBatch();  // a batch never goes on in a repository no longer shown
  app().gitDiffLoading = false;
  app().gitDiffLoadAll = false;
  app().gitCollapsedHunks.clear();
  app().setGitDiffRows({});
  app().gitDiffSelected = -1;
  app().gitDiffChosen.clear();
  app().gitDiffShownIgnoreWS = false;
  app().gitDiffFindRows.reset();
  app().gitDiffFindAt = 0;
  app().clearGitImage();
  app().closeGitMarkdownPreview();
  // branches
  app().resetBranches();
  // stashes
  app().gitStashes.clear();
  app().gitStashesLoaded = false;
  app().gitStashCounts.clear();
  app().gitStashSelected = -1;
  app().gitStashSelection.clear();
  app().stashBranchName.clear();
  app().selectedStash.reset();
  app().resetStashes();
  // history and commit detail (the list filters stay); a first page still
  // running finishes into its repository's memory
  app().gitHistoryLoad.outdate();
  app().gitHistoryMoreLoad.cancel();
  app().gitHistoryFocus.clear();
  app().gitHistory.clear();
  ++app().gitHistoryRevision;
  app().gitHistoryLoaded = false;
  app().gitHistoryPath.clear();
  app().gitHistoryRef.clear();
  app().gitHistoryBranch.clear();
  app().gitHistoryBranchLabel.clear();
  app().gitHistoryHasMore = false;
  app().resetCommitDetail();  // its loads, signature and dialogs too
  app().gitCommitSelection.clear();
  app().gitCommitSelected = -1;
  // worktrees and remotes
  app().gitWorktrees.clear();
  app().gitRemotes.clear();
  // batch report and locks
  app().gitBatchOutcome.reset();
  app().gitBatchOpen = false;
  app().gitBatchBanner = false;
  app().gitLocks.clear();
  app().filesLoading = false;
}

}  // namespace larkspire::views
