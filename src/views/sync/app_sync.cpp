// Fetch, pull and the pull-from modal. Each action checks the window, runs
// one call of the sync role in the background and applies its result on
// the main thread. A result that arrives after another repository became
// the shown one never changes what that one shows.

#include <algorithm>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/health/requests.h"
#include "views/session/session_part.h"
#include "views/sync/sync_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// A repository is shown and not being opened.
bool syncRepoOpen(const SessionPart& s) {
  // An empty root counts as not open, so the actions stop before they read the repository's ID.
  return s.gitRepo && !s.gitRepo->Root.empty() && !s.gitOpening;
}

// Tasks keep the ID they started with and ask this when they finish. Only the ID counts: if the
// user went elsewhere and came back to the same ID, the result is still applied.
bool syncShown(const SessionPart& s, const std::string& repoID) {
  return s.gitRepo && s.gitRepo->ID == repoID;
}

// What a pull may write, also when it stopped: the fetched and merged refs,
// the staging area and the files, and a merge or rebase left to finish.
constexpr model::RepoChange kPulled{
    .refs = true, .index = true, .worktree = true, .operation = true};
// What a fetch writes: the remote-tracking branches and FETCH_HEAD.
constexpr model::RepoChange kFetched{.refs = true};

// A failed pull: its banner, and whatever it wrote before it stopped.
void pullFailed(SessionPart& s, const base::Err& err) {
  // The error goes up first; the second call passes it along with kPulled, because a pull stopped
  // by a conflict has already changed files and refs.
  s.reportError(err);
  s.repoWrittenAfter(err, kPulled);
}

}  // namespace

// Returns the reason for refusing, or an empty string if the name may be used. "main" passes, "a
// b" holds a blank, "main:dev" is a refspec and "+main" asks for a forced update. For "+main:dev"
// the refspec message wins, as the colon is checked first.
std::string pullBranchRefusal(std::string_view branch) {
  if (base::TrimSpace(branch).empty()) return "missing remote or branch";
  // The bytes must be unsigned: as signed chars, the bytes of a UTF-8 name such as "über" could be
  // negative and be taken for control characters.
  for (unsigned char c : branch) {
    if (c < 0x20 || c == 0x7f) return "the branch holds a control character";
    if (c == ' ' || c == '\t') return "the branch holds a blank";
  }
  if (branch.find(':') != branch.npos) return "the branch is a refspec, not a branch name";
  if (branch.starts_with('+')) return "the branch asks for a forced update";
  return {};
}

bool syncCancelled(const base::Err& err) {
  // A cancellation can arrive as the context's error or as an application error code, so both are
  // checked. A null error gives false, which lets completions ask this first.
  return err && (base::Is(err, base::Canceled) || apperr::Is(err, apperr::codes::Cancelled));
}

// The empty name leaves the request without a remote and selects the general toast on success.
void SyncPart::syncFetch() {
  syncFetchRemote({});
}

void SyncPart::syncFetchRemote(const std::string& remote) {
  startFetch(remote, false);
}

// Shared by manual and automatic fetches. An automatic caller sets autoFetchInflight beforehand,
// and each way out clears it here: at once if nothing can start, otherwise in the completion.
void SyncPart::startFetch(const std::string& remoteArg, bool automatic) {
  auto sync = session().services().Sync();
  if (!syncRepoOpen(session()) || !sync) {
    // Left set, this flag would make maybeAutoFetch return early from then on.
    if (automatic) autoFetchInflight = false;
    return;
  }
  const std::string repoID = session().gitRepo->ID;
  const std::string remote(base::TrimSpace(remoteArg));
  model::SyncRequest req;
  req.RepoID = repoID;
  req.Remote = remote;
  // Paired with the endWrite in the completion, which runs on every path, even after a repository
  // switch.
  session().beginWrite(kFetched);
  session().background(
      "git.fetch", TaskKind::Sync,
      [sync, req](const base::Context& ctx) { return sync->Fetch(ctx, req); },
      [this, repoID, remote, automatic](const base::Err& err) {
        // Cleared before asking which repository is shown, so a switch during the fetch cannot
        // block later automatic fetches.
        autoFetchInflight = false;
        // A fetch of a repository no longer shown changes nothing here: its
        // time, banner and toasts belong to that repository.
        if (syncShown(session(), repoID)) {
          // Tested before the general error case, because a cancellation is an error too and would
          // otherwise raise a banner.
          if (syncCancelled(err)) {
            session().clearError();
            session().ShowToast(L::WorkbenchSyncCanceled());
            if (automatic) autoFetchFailedAt = syncNow();
          } else if (err) {
            session().reportError(err);
            // Moves the start of the interval on. With 10 minutes, a last fetch at 12:00 and a
            // failure at 12:10, the next try is due at 12:20; without this it would be due again
            // on the next frame.
            if (automatic) autoFetchFailedAt = syncNow();
          } else {
            session().clearError();
            // A manual fetch sets the time as well, so it also postpones the next automatic one.
            session().lastFetchAt = session().lastSyncAt = syncNow();
            autoFetchFailedAt = {};
            session().ShowToast(remote.empty() ? L::WorkbenchFetchDone()
                                               : L::WorkbenchFetchRemoteDone(remote));
            session().repoWritten(kFetched);
          }
        }
        session().endWrite(kFetched);
        // Plans the next wake for whichever repository is shown now; it returns at once if one is
        // already armed.
        startAutoFetchWake();
        session().refresh();
      });
}

// Leaves lastFetchAt alone, so fetching tags does not postpone the automatic fetch.
void SyncPart::fetchTags(const std::string& remoteArg) {
  auto sync = session().services().Sync();
  if (!syncRepoOpen(session()) || !sync) return;
  const std::string repoID = session().gitRepo->ID;
  const std::string remote(base::TrimSpace(remoteArg));
  session().background(
      "git.fetch-tags", TaskKind::Normal,
      [sync, repoID, remote](const base::Context& ctx) {
        return sync->FetchTags(ctx, repoID, remote);
      },
      [this, repoID](const base::Err& err) {
        if (!syncShown(session(), repoID)) return;
        if (err) {
          session().reportError(err);
        } else {
          session().clearError();
          session().ShowToast(L::WorkbenchFetchTagsDone());
          session().repoWritten({.refs = true});
        }
        session().refresh();
      });
}

void SyncPart::pruneRemoteNamed(const std::string& remoteArg) {
  auto sync = session().services().Sync();
  const std::string remote(base::TrimSpace(remoteArg));
  // A blank name is refused here, whereas for a fetch it means that no remote is named.
  if (!syncRepoOpen(session()) || !sync || remote.empty()) return;
  const std::string repoID = session().gitRepo->ID;
  session().background(
      "git.remote.prune", TaskKind::Normal,
      [sync, repoID, remote](const base::Context& ctx) {
        return sync->PruneRemote(ctx, repoID, remote);
      },
      [this, repoID, remote](const base::Err& err) {
        if (!syncShown(session(), repoID)) return;
        if (err) {
          session().reportError(err);
        } else {
          session().clearError();
          session().ShowToast(L::WorkbenchRemotePruned(remote));
          session().repoWritten({.refs = true});
          session().requests.ask(health::ReloadDoctor{});
        }
        session().refresh();
      });
}

void SyncPart::syncPull() {
  auto sync = session().services().Sync();
  if (!syncRepoOpen(session())) return;
  // A status that is not loaded counts as having no upstream. This check comes before the one for
  // the sync role, so the banner appears even without that role.
  if (!session().gitStatus || base::TrimSpace(session().gitStatus->Upstream).empty()) {
    session().ShowError(BannerState{.Msg = L::WorkbenchNoUpstream(), .NoUpstreamBlock = true});
    return;
  }
  // An upstream exists now, so an earlier offer to set one no longer applies.
  session().dropNoUpstreamOffer();
  if (!sync) return;
  const std::string repoID = session().gitRepo->ID;
  model::SyncRequest req;
  req.RepoID = repoID;
  session().beginWrite(kPulled);
  session().background(
      "git.pull", TaskKind::Sync,
      [sync, req](const base::Context& ctx) { return sync->Pull(ctx, req); },
      [this, repoID](const base::Err& err) {
        // A pull of a repository no longer shown leaves this one's banner.
        if (!syncShown(session(), repoID)) return session().endWrite(kPulled);
        if (syncCancelled(err)) {
          session().clearError();
          session().ShowToast(L::WorkbenchSyncCanceled());
        } else if (err) {
          pullFailed(session(), err);
        } else {
          session().clearError();
          // Only lastSyncAt moves; the automatic fetch still counts from lastFetchAt.
          session().lastSyncAt = syncNow();
          session().ShowToast(L::WorkbenchPullDone());
          session().repoWritten(kPulled);
        }
        session().endWrite(kPulled);
        session().refresh();
      });
}

void SyncPart::openPullFrom() {
  if (!syncRepoOpen(session()) || session().gitRemotes.empty()) return;
  std::string remote, branch;
  if (session().gitStatus) {
    // An upstream of origin/main fills in origin and main. If it cannot be split, both stay empty
    // and the fallbacks below choose the first remote and the current branch.
    if (auto up = session().splitUpstream(base::TrimSpace(session().gitStatus->Upstream))) {
      remote = up->Remote;
      branch = up->Branch;
    }
  }
  if (remote.empty()) remote = session().gitRemotes.front().Name;
  if (branch.empty() && session().gitStatus) branch = session().gitStatus->Branch;
  pullFromRemote = remote;
  pullFromBranch = branch;
  pullFromOpen = true;
  pullFromBusy = false;
  session().refresh();
}

void SyncPart::closePullFrom() {
  pullFromOpen = false;
  session().refresh();
}

// Also repairs the modal's state: without remotes it closes the modal, and a selected remote that
// has gone is replaced by the first one. If fork was selected and only origin is left, origin
// becomes the choice.
std::vector<std::string> SyncPart::pullFromRemotes() {
  std::vector<std::string> names;
  for (const model::Remote& r : session().gitRemotes) names.push_back(r.Name);
  if (names.empty()) {
    pullFromOpen = false;
  } else if (std::ranges::find(names, pullFromRemote) == names.end()) {
    pullFromRemote = names.front();
  }
  return names;
}

void SyncPart::runPullFrom() {
  auto sync = session().services().Sync();
  if (!syncRepoOpen(session()) || pullFromBusy) return;
  const std::string remote(base::TrimSpace(pullFromRemote));
  const std::string branch(base::TrimSpace(pullFromBranch));
  // The remote is checked first; an empty branch gets the same message from pullBranchRefusal.
  std::string refusal = remote.empty() ? "missing remote or branch" : pullBranchRefusal(branch);
  if (!refusal.empty()) {
    // The modal stays open with its input, so the user can correct it.
    session().reportError(apperr::New(apperr::codes::Validation, "git.pull.remote", refusal));
    session().refresh();
    return;
  }
  if (!sync) return;
  // Set only after the last early return, so a refused pull cannot leave the modal busy.
  pullFromBusy = true;
  const std::string repoID = session().gitRepo->ID;
  model::SyncRequest req;
  req.RepoID = repoID;
  req.Remote = remote;
  req.Branch = branch;
  session().background(
      "git.pull.remote", TaskKind::Normal,
      [sync, req](const base::Context& ctx) { return sync->Pull(ctx, req); },
      [this, repoID, ref = remote + "/" + branch](const base::Err& err) {
        // Returns before touching the modal's fields, which may by now belong to another
        // repository.
        if (!syncShown(session(), repoID)) return;
        pullFromBusy = false;
        if (syncCancelled(err)) {
          session().clearError();
          session().ShowToast(L::WorkbenchSyncCanceled());
        } else if (err) {
          pullFailed(session(), err);
        } else {
          session().clearError();
          // Only a success closes the modal; after an error or a cancellation the input remains
          // for another try.
          pullFromOpen = false;
          session().ShowToast(L::WorkbenchPullFromDone(ref));
          session().repoWritten(kPulled);
        }
        session().refresh();
      });
}

// Clears the modal and the failure time of the previous repository. The in-flight and wake flags
// are left alone, because the completions of their tasks clear them.
void SyncPart::resetSync() {
  pullFromOpen = false;
  pullFromBusy = false;
  pullFromRemote.clear();
  pullFromBranch.clear();
  autoFetchFailedAt = {};
}

}  // namespace larkspire::views
