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

std::string shownRoot(const App& app) { return app.gitRepo ? app.gitRepo->Root : std::string(); }

// A folder without Git metadata.
bool plainFolder(const model::Repo& r) {
  return r.GitDir.empty() && r.Branch.empty() && r.Head.empty() && !r.Bare && !r.Detached;
}

}  // namespace

void App::openRepo(std::string rawPath) {
  const std::string path = repoMemoryKey(rawPath);
  if (path.empty()) return;
  const std::string previous = shownRoot(*this);
  if (path == previous) return;

  if (!previous.empty()) repoMemory[previous] = captureRepoWorkspace();
  closeRepoOverlays();
  // Every switch, also one served from the memory, files the commit box under
  // the repository it was written for: a message never follows the user into
  // another repository.
  swapCommitDraft(path);

  if (showCachedRepo(path)) {
    logging::Default().Info("repo.switch", "via", "cache", "name", logName(path), "ready",
                            gitRepo && !gitRepo->Root.empty() && !gitOpening, "opening",
                            gitOpening, "changes",
                            gitStatus ? static_cast<int64_t>(gitStatus->Changes.size()) : 0);
    refresh();
    return;
  }

  logging::Default().Info("repo.switch", "via", "open", "name", logName(path));
  adoptRepoIdentity(path);
  repoSessionMemory& entry = repoMemory[path];
  entry.Ready = false;
  entry.Opening = true;
  entry.Repo = *gitRepo;
  if (services.Git) services.Git->Activate(path);
  startGitOpen(path, previous);
}

void App::swapCommitDraft(const std::string& path) {
  saveCommitDraft();
  commitDraftKey = path;
  auto draft = commitDrafts.find(path);
  gitCommitMessage = draft == commitDrafts.end() ? std::string() : draft->second;
}

void App::adoptRepoIdentity(const std::string& path) {
  swapCommitDraft(path);

  model::Repo provisional;
  provisional.ID = provisional.Root = path;
  provisional.Name = base::BaseName(path);
  for (const auto& r : gitRecent) {
    if (r.Path != path) continue;
    if (!r.Name.empty()) provisional.Name = r.Name;
    provisional.Branch = r.Branch;
    break;
  }

  gitOpening = true;
  gitStatusWait = true;
  gitStatusStale = false;
  gitStatusRetryN = 0;
  gitStatusRetryAt = {};
  gitStatusSeq.fetch_add(1);
  gitRepo = std::move(provisional);
  resetRepoContents();
  filesLoading = true;
  gitHistoryReloading = true;
}

void App::startGitOpen(const std::string& path, const std::string& previousRoot) {
  if (!services.Git) return;
  // A token per run: a result of a run that was cancelled or replaced finds
  // another token (or none) under its path and is dropped, so an abandoned
  // open can never write into a newer one of the same path.
  const uint64_t token = ++gitOpenToken;
  gitOpenRuns[path] = token;
  auto git = services.Git;
  auto result = std::make_shared<model::Repo>();
  CancelFunc cancel = background(
      "git.open",
      [git, path, result](const base::Context& ctx) -> base::Err {
        auto opened = git->Open(ctx, path);
        if (!opened) return opened.error();
        *result = std::move(*opened);
        return {};
      },
      [this, path, token, previousRoot, result](const base::Err& err) {
        finishGitOpen(path, token, previousRoot, err, *result);
      });
  if (gitOpenRuns.contains(path) && gitOpenRuns[path] == token) {
    // An inline host may already have finished the run.
    gitOpenCancels[path] = cancel;
    if (path == shownRoot(*this)) gitOpenCancel = cancel;
  }
}

void App::cancelGitOpen(const std::string& path) {
  gitOpenRuns.erase(path);
  // A record still waiting for this open would claim an open that no longer
  // runs: the next visit must open afresh.
  if (auto m = repoMemory.find(path); m != repoMemory.end() && !m->second.Ready) {
    repoMemory.erase(m);
  }
  auto it = gitOpenCancels.find(path);
  if (path == shownRoot(*this)) gitOpenCancel = nullptr;
  if (it == gitOpenCancels.end()) return;
  CancelFunc cancel = std::move(it->second);
  gitOpenCancels.erase(it);
  if (cancel) cancel();
}

void App::finishGitOpen(const std::string& path, uint64_t token, const std::string& previousRoot,
                        const base::Err& err, const model::Repo& repo) {
  auto run = gitOpenRuns.find(path);
  if (run == gitOpenRuns.end() || run->second != token) return;  // abandoned run
  gitOpenRuns.erase(run);
  gitOpenCancels.erase(path);
  if (path == shownRoot(*this)) gitOpenCancel = nullptr;

  if (err) {
    repoSessionMemory& entry = repoMemory[path];
    entry.Ready = false;
    entry.Opening = false;
    if (shownAs(*this, path)) {
      gitOpening = false;
      removeRepoTab(path);
      reportError(err);
      for (const auto& r : gitRecent) {
        if (r.Path == path) {
          forgetRecentPath = path;
          break;
        }
      }
      if (path == shownRoot(*this)) {
        resetRepoSession();
        if (!previousRoot.empty() && previousRoot != path) {
          openRepo(previousRoot);
          return;
        }
      }
      refresh();
      return;
    }
    if (apperr::CodeOf(err) == apperr::codes::Cancelled) {
      repoMemory.erase(path);
    } else {
      logging::Default().Warn("repo.open failed", "name", logName(path), "offscreen", true);
    }
    return;
  }

  // One repository, one identity: the record the open road keyed by the
  // path as given moves to the resolved Root that tabs and captures use.
  repoSessionMemory entry;
  if (auto it = repoMemory.find(path); it != repoMemory.end()) {
    entry = std::move(it->second);
    repoMemory.erase(it);
  }
  entry.Ready = true;
  entry.Opening = false;
  entry.Repo = repo;
  const std::string key = repo.Root.empty() ? path : repo.Root;
  repoMemory[key] = std::move(entry);
  rememberRepoTab(key);

  const bool shown = shownAs(*this, path) || shownAs(*this, repo.Root) || shownAs(*this, repo.ID);
  if (!shown) {
    logging::Default().Info("repo.open cached", "name", repo.Name);
    return;
  }
  if (commitDraftKey == path && key != path) {
    // The draft typed while opening belongs to the resolved repository.
    commitDraftKey = key;
  }
  applyOpenedRepo(repo);
}

void App::applyOpenedRepo(const model::Repo& repo) {
  clearError();
  closeRepoOverlays();
  gitOpening = false;
  gitRepo = repo;
  if (services.Git) services.Git->Activate(repo.ID);
  rememberRepoTab(repo.Root);

  if (auto it = repoMemory.find(repo.Root); it != repoMemory.end()) {
    const repoSessionMemory& m = it->second;
    if (m.HasTab && m.Tab >= 0 && m.Tab <= 4) {
      workbenchTab = m.Tab;
      if (m.Tab == 1) restoreSelectedPath = m.SelectedPath;
    }
  }
  repoOpenedAt = base::Time::Now();
  lastFetchAt = {};
  gitStageAll = gitStageAllByDefault;

  if (repo.Bare) {
    workbenchTab = 2;
    ShowToast(locales::WorkbenchBareTitle());
  } else if (repo.Root.empty() || plainFolder(repo)) {
    workbenchTab = 0;
  }

  reloadHistory();
  reloadBranches();
  reloadStashes();
  if (workbenchTab == 0) reloadFilesRoot();
  seam("reloadWorktrees");
  seam("reloadRemotes");
  reloadRecent(false);
  refreshGit();
  detectEditors();  // once per window: "Open in editor" needs them
  loadGitIdentity();
  if (settingsOpen) loadGitSigning();
  refresh();
}

void App::saveCommitDraft() {
  if (commitDraftKey.empty()) return;
  if (base::TrimSpace(gitCommitMessage).empty()) {
    commitDrafts.erase(commitDraftKey);
  } else {
    commitDrafts[commitDraftKey] = gitCommitMessage;
  }
}

void App::resetRepoSession() {
  saveCommitDraft();
  commitDraftKey.clear();
  gitCommitMessage.clear();
  gitOpening = false;
  gitStatusWait = false;
  gitStatusSeq.fetch_add(1);
  gitRepo.reset();
  resetRepoContents();
  resetGitConfigForms();
  workbenchTab = 0;
  if (services.Git) services.Git->Activate("");
}

void App::openRepoDialog() {
  if (!host) return;
  auto picked = host->PickFolder(locales::WorkbenchOpenRepo());
  if (!picked) {
    reportError(picked.error());
    refresh();
    return;
  }
  if (!base::TrimSpace(*picked).empty()) openRepo(*picked);
}

void App::OpenFile(std::string rawPath) {
  const std::string path(base::TrimSpace(rawPath));
  if (path.empty()) return;
  // A folder opens itself; a file opens the folder that holds it.
  std::error_code ec;
  openRepo(std::filesystem::is_directory(path, ec) ? path : base::DirName(path));
}

void App::OpenClone() {
  cloneOpen = true;
  refresh();
}

void App::resetRepoContents() {
  // loading flags
  gitHistoryReloading = gitHistoryLoadingMore = gitHistoryLoadMoreFailed = false;
  gitCommitLoading = false;
  // late results of the previous repository carry older sequence numbers
  for (auto* seq : {&gitHistorySeq, &gitCommitDetailSeq, &gitBranchSeq, &gitStashSeq,
                    &gitMarkdownSeq}) {
    seq->fetch_add(1);
  }
  // changes and diff
  gitSelectedPath.clear();
  restoreSelectedPath.clear();
  gitDiff = {};
  gitStatus.reset();
  gitSelected = -1;
  gitSearch.clear();
  gitCollapsedDirs.clear();
  syncGitRows();  // the rows point into the status just dropped
  gitDiffFailed = false;
  // diff viewer: a late load of the previous repository carries an older sequence
  gitSeq.fetch_add(1);
  gitDiffLoading = false;
  gitDiffLoadAll = false;
  gitCollapsedHunks.clear();
  setGitDiffRows({});
  gitDiffSelected = -1;
  gitDiffChosen.clear();
  gitDiffShownIgnoreWS = false;
  gitDiffFindRows.reset();
  gitDiffFindAt = 0;
  clearGitImage();
  closeGitMarkdownPreview();
  // branches
  gitBranches.clear();
  gitBranchSelected = -1;
  gitNewBranch.clear();
  gitBranchTotal = 0;
  // stashes
  gitStashes.clear();
  gitStashCounts.clear();
  gitStashSelected = -1;
  gitStashSelection.clear();
  stashBranchName.clear();
  selectedStash.reset();
  // history and commit detail (the list filters stay)
  gitHistory.clear();
  gitHistoryPath.clear();
  gitHistoryRef.clear();
  gitHistoryBranch.clear();
  gitHistoryBranchLabel.clear();
  gitHistoryHasMore = false;
  gitCommitDetail = {};
  gitCommitIgnoreWS = false;
  gitCommitSelection.clear();
  gitCommitSelected = -1;
  // worktrees and remotes
  gitWorktrees.clear();
  gitRemotes.clear();
  // batch report and locks
  gitBatchOutcome.reset();
  gitBatchOpen = false;
  gitBatchBanner = false;
  gitLocks.clear();
  filesLoading = false;
}

void App::closeRepoOverlays() {
  // the confirmation and its subjects
  confirmOpen = false;
  confirmKind.clear();
  static_cast<ConfirmState&>(*this) = ConfirmState{};
  // lists of repository dialogs
  rewrites.clear();
  rewriteSelected = -1;
  rewriteDetail = {};
  gitTags.clear();
  gitReflog.clear();
  recovery.clear();
  compareFiles.clear();
  outputOpen = false;
  gitBatchOpen = false;
  branchCreateOpen = false;
  // the last recovery snapshot belongs to the repository it was taken in
  gitLastSnapshot = {};
  gitSnapshotAt = {};
  // the repository's identity and the commit bar's caches are asked afresh
  gitIdentityLoaded = false;
  gitIdentityName.clear();
  gitIdentityEmail.clear();
  gitRecentMessages.clear();
  gitRecentMessageRepo.clear();
  commitTemplateRepo.clear();
  // once-per-repository checks, re-armed for the next repository
  pendingBatch = {};
  pendingRepoID.clear();
  lfsUsed = false;
  lfsInstalled = true;
  lfsPending = 0;
  lfsRepoID.clear();
  // the identity and signing forms show the repository they were loaded for
  resetGitConfigForms();
}

}  // namespace larkspire::views
