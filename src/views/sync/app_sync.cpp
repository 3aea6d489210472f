// Fetch, pull and the pull-from modal. Each action checks the window, runs
// one call of the sync role in the background and applies its result on
// the main thread. A result that arrives after another repository became
// the shown one never changes what that one shows.

#include <algorithm>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// A repository is shown and not being opened.
bool syncRepoOpen(const App& app) {
  return app.gitRepo && !app.gitRepo->Root.empty() && !app.gitOpening;
}

bool syncShown(const App& app, const std::string& repoID) {
  return app.gitRepo && app.gitRepo->ID == repoID;
}

// What a pull may write, also when it stopped: the fetched and merged refs,
// the staging area and the files, and a merge or rebase left to finish.
constexpr model::RepoChange kPulled{
    .refs = true, .index = true, .worktree = true, .operation = true};

// A failed pull: its banner, and whatever it wrote before it stopped.
void pullFailed(App& app, const base::Err& err) {
  app.reportError(err);
  app.repoWrittenAfter(err, kPulled);
}

}  // namespace

std::string pullBranchRefusal(std::string_view branch) {
  if (base::TrimSpace(branch).empty()) return "missing remote or branch";
  for (unsigned char c : branch) {
    if (c < 0x20 || c == 0x7f) return "the branch holds a control character";
    if (c == ' ' || c == '\t') return "the branch holds a blank";
  }
  if (branch.find(':') != branch.npos) return "the branch is a refspec, not a branch name";
  if (branch.starts_with('+')) return "the branch asks for a forced update";
  return {};
}

bool syncCancelled(const base::Err& err) {
  return err && (base::Is(err, base::Canceled) || apperr::Is(err, apperr::codes::Cancelled));
}

void SyncPart::syncFetch() {
  syncFetchRemote({});
}

void SyncPart::syncFetchRemote(const std::string& remote) {
  startFetch(remote, false);
}

void SyncPart::startFetch(const std::string& remoteArg, bool automatic) {
  auto sync = app().services.Sync();
  if (!syncRepoOpen(app()) || !sync) {
    if (automatic) autoFetchInflight = false;
    return;
  }
  const std::string repoID = app().gitRepo->ID;
  const std::string remote(base::TrimSpace(remoteArg));
  model::SyncRequest req;
  req.RepoID = repoID;
  req.Remote = remote;
  app().background(
      "git.fetch", TaskKind::Sync,
      [sync, req](const base::Context& ctx) { return sync->Fetch(ctx, req); },
      [this, repoID, remote, automatic](const base::Err& err) {
        autoFetchInflight = false;
        // A fetch of a repository no longer shown changes nothing here: its
        // time, banner and toasts belong to that repository.
        if (syncShown(app(), repoID)) {
          if (syncCancelled(err)) {
            app().clearError();
            app().toastMsg = L::WorkbenchSyncCanceled();
            if (automatic) autoFetchFailedAt = syncNow();
          } else if (err) {
            app().reportError(err);
            if (automatic) autoFetchFailedAt = syncNow();
          } else {
            app().clearError();
            app().lastFetchAt = syncNow();
            autoFetchFailedAt = {};
            app().toastMsg =
                remote.empty() ? L::WorkbenchFetchDone() : L::WorkbenchFetchRemoteDone(remote);
            app().repoWritten({.refs = true});
          }
        }
        startAutoFetchWake();
        app().refresh();
      });
}

void SyncPart::fetchTags(const std::string& remoteArg) {
  auto sync = app().services.Sync();
  if (!syncRepoOpen(app()) || !sync) return;
  const std::string repoID = app().gitRepo->ID;
  const std::string remote(base::TrimSpace(remoteArg));
  app().background(
      "git.fetch-tags", TaskKind::Normal,
      [sync, repoID, remote](const base::Context& ctx) {
        return sync->FetchTags(ctx, repoID, remote);
      },
      [this, repoID](const base::Err& err) {
        if (!syncShown(app(), repoID)) return;
        if (err) {
          app().reportError(err);
        } else {
          app().clearError();
          app().toastMsg = L::WorkbenchFetchTagsDone();
          app().repoWritten({.refs = true});
        }
        app().refresh();
      });
}

void SyncPart::pruneRemoteNamed(const std::string& remoteArg) {
  auto sync = app().services.Sync();
  const std::string remote(base::TrimSpace(remoteArg));
  if (!syncRepoOpen(app()) || !sync || remote.empty()) return;
  const std::string repoID = app().gitRepo->ID;
  app().background(
      "git.remote.prune", TaskKind::Normal,
      [sync, repoID, remote](const base::Context& ctx) {
        return sync->PruneRemote(ctx, repoID, remote);
      },
      [this, repoID, remote](const base::Err& err) {
        if (!syncShown(app(), repoID)) return;
        if (err) {
          app().reportError(err);
        } else {
          app().clearError();
          app().toastMsg = L::WorkbenchRemotePruned(remote);
          app().repoWritten({.refs = true});
          app().commands.run(Command::RepoDoctor);
        }
        app().refresh();
      });
}

void SyncPart::syncPull() {
  auto sync = app().services.Sync();
  if (!syncRepoOpen(app())) return;
  if (!app().gitStatus || base::TrimSpace(app().gitStatus->Upstream).empty()) {
    app().errorMsg = L::WorkbenchNoUpstream();
    app().errorCode.clear();
    app().noUpstreamBlock = true;
    app().refresh();
    return;
  }
  app().noUpstreamBlock = false;
  if (!sync) return;
  const std::string repoID = app().gitRepo->ID;
  model::SyncRequest req;
  req.RepoID = repoID;
  app().background(
      "git.pull", TaskKind::Sync,
      [sync, req](const base::Context& ctx) { return sync->Pull(ctx, req); },
      [this, repoID](const base::Err& err) {
        // A pull of a repository no longer shown leaves this one's banner.
        if (!syncShown(app(), repoID)) return;
        if (syncCancelled(err)) {
          app().clearError();
          app().toastMsg = L::WorkbenchSyncCanceled();
        } else if (err) {
          pullFailed(app(), err);
        } else {
          app().clearError();
          app().toastMsg = L::WorkbenchPullDone();
          app().repoWritten(kPulled);
        }
        app().refresh();
      });
}

void SyncPart::openPullFrom() {
  if (!syncRepoOpen(app()) || app().gitRemotes.empty()) return;
  std::string remote, branch;
  if (app().gitStatus) {
    if (auto up = app().splitUpstream(base::TrimSpace(app().gitStatus->Upstream))) {
      remote = up->Remote;
      branch = up->Branch;
    }
  }
  if (remote.empty()) remote = app().gitRemotes.front().Name;
  if (branch.empty() && app().gitStatus) branch = app().gitStatus->Branch;
  pullFromRemote = remote;
  pullFromBranch = branch;
  pullFromOpen = true;
  pullFromBusy = false;
  app().refresh();
}

void SyncPart::closePullFrom() {
  pullFromOpen = false;
  app().refresh();
}

std::vector<std::string> SyncPart::pullFromRemotes() {
  std::vector<std::string> names;
  for (const model::Remote& r : app().gitRemotes) names.push_back(r.Name);
  if (names.empty()) {
    pullFromOpen = false;
  } else if (std::ranges::find(names, pullFromRemote) == names.end()) {
    pullFromRemote = names.front();
  }
  return names;
}

void SyncPart::runPullFrom() {
  auto sync = app().services.Sync();
  if (!syncRepoOpen(app()) || pullFromBusy) return;
  const std::string remote(base::TrimSpace(pullFromRemote));
  const std::string branch(base::TrimSpace(pullFromBranch));
  std::string refusal = remote.empty() ? "missing remote or branch" : pullBranchRefusal(branch);
  if (!refusal.empty()) {
    app().reportError(apperr::New(apperr::codes::Validation, "git.pull.remote", refusal));
    app().refresh();
    return;
  }
  if (!sync) return;
  pullFromBusy = true;
  const std::string repoID = app().gitRepo->ID;
  model::SyncRequest req;
  req.RepoID = repoID;
  req.Remote = remote;
  req.Branch = branch;
  app().background(
      "git.pull.remote", TaskKind::Normal,
      [sync, req](const base::Context& ctx) { return sync->Pull(ctx, req); },
      [this, repoID, ref = remote + "/" + branch](const base::Err& err) {
        if (!syncShown(app(), repoID)) return;
        pullFromBusy = false;
        if (syncCancelled(err)) {
          app().clearError();
          app().toastMsg = L::WorkbenchSyncCanceled();
        } else if (err) {
          pullFailed(app(), err);
        } else {
          app().clearError();
          pullFromOpen = false;
          app().toastMsg = L::WorkbenchPullFromDone(ref);
          app().repoWritten(kPulled);
        }
        app().refresh();
      });
}

void SyncPart::resetSync() {
  pullFromOpen = false;
  pullFromBusy = false;
  pullFromRemote.clear();
  pullFromBranch.clear();
  autoFetchFailedAt = {};
}

}  // namespace larkspire::views
