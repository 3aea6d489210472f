/*
 * Runs the LFS panel's work on tracked patterns and file locks. A change tests a busy flag, sets
 * it and starts a background task bound to the ID of the repository open at that moment; its
 * completion is dropped if another repository is shown by then. Patterns and locks have separate
 * flags, so work on one does not block the other. A successful change ends in a fresh load that
 * sets the flag again, so the completion has to clear the flag before starting that load.
 */
#include <memory>
#include <utility>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "model/remote.h"
#include "views/framework/format.h"
#include "views/lfs/confirms.h"
#include "views/lfs/lfs_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// A result for a repository left meanwhile is dropped whole, without touching the busy flag: that
// flag may by then belong to a task of the repository now shown.
bool lfsShown(const SessionPart& s, const std::string& repoID) {
  return s.gitRepo && s.gitRepo->ID == repoID;
}

// The open repository's id when the LFS role is there; empty otherwise.
std::string lfsRepoID(const SessionPart& s) {
  if (!s.services().LFS() || !s.gitRepo) return {};
  return s.gitRepo->ID;
}

// A repository that is still opening or has no root does not open the panel.
bool lfsCanOpen(const SessionPart& s) {
  return s.services().LFS() && s.gitRepo && !s.gitRepo->Root.empty() && !s.gitOpening;
}

std::string trimmed(std::string_view s) {
  return std::string(base::TrimSpace(s));
}

}  // namespace

std::string lfsLockOwnerLine(const model::LFSLock& lock, const base::Time& now) {
  std::string owner = trimmed(lock.Owner);
  if (owner.empty()) owner = L::WorkbenchLFSLockUnknownOwner();
  return L::WorkbenchLFSLockOwnerLine(owner, formatRelativeTime(lock.LockedAt, now));
}

void LFSPart::openLFSPatterns() {
  if (!lfsCanOpen(session())) return;
  lfsPanelOpen = true;
  lfsPanelError.clear();
  loadLFSPatterns();
  loadLFSLocks();
  session().refresh();
}

void LFSPart::openLFSLocks() {
  if (!lfsCanOpen(session())) return;
  lfsPanelOpen = true;
  lfsLocksError.clear();
  loadLFSPatterns();
  loadLFSLocks();
  session().refresh();
}

void LFSPart::closeLFSPanel() {
  // Unlike the cancel in resetLFSPanel, interrupt lets the cancelled result reach lfsLocksLoaded,
  // which ends lfsLocksBusy.
  lfsLocksLoad.interrupt();
  lfsPanelOpen = false;
  session().refresh();
}

void LFSPart::loadLFSPatterns() {
  SessionPart& s = session();
  const std::string repoID = lfsRepoID(s);
  auto lfs = s.services().LFS();
  if (!lfs) return;
  // The flag is set without being tested, because opening the panel loads the patterns whether or
  // not another task is running.
  lfsPanelBusy = true;
  // The completion receives only an error, so the list travels in out, which both functions share
  // and the completion reads on success.
  auto out = std::make_shared<std::vector<std::string>>();
  s.background(
      "git.lfs.patterns", TaskKind::Normal,
      [lfs, repoID, out](const base::Context& ctx) -> base::Err {
        auto got = lfs->LFSPatterns(ctx, repoID);
        if (!got) return got.error();
        *out = std::move(*got);
        return nullptr;
      },
      [this, repoID, out](const base::Err& err) {
        SessionPart& s = session();
        if (!lfsShown(s, repoID)) return;
        lfsPanelBusy = false;
        if (err) {
          // A failed load keeps the patterns listed before, whereas a failed locks load empties
          // its list.
          lfsPanelError = errorText(err);
        } else {
          lfsPanelError.clear();
          lfsPatterns = std::move(*out);
        }
        s.refresh();
      });
}

namespace {

// The completion of track and untrack.
void patternChanged(LFSPart& part, const std::string& repoID, const base::Err& err,
                    std::string toast, bool clearInput) {
  SessionPart& s = part.session();
  if (!lfsShown(s, repoID)) return;
  // Cleared before the reload below, which sets it again; clearing it afterwards would mark that
  // reload as finished while it runs.
  part.lfsPanelBusy = false;
  // A failure leaves the typed pattern in the input and the list as it was.
  if (err) {
    s.reportError(err);
    s.refresh();
    return;
  }
  s.clearError();
  if (clearInput) part.lfsPatternInput.clear();
  s.ShowToast(std::move(toast));
  part.loadLFSPatterns();
  // The patterns live in .gitattributes, a worktree file, so the session is told that the worktree
  // changed.
  s.repoWritten({.worktree = true});
  s.refresh();
}

}  // namespace

void LFSPart::trackLFSPattern() {
  SessionPart& s = session();
  const std::string pattern = trimmed(lfsPatternInput);
  auto lfs = s.services().LFS();
  // A patterns load still running also turns the request away, without a message.
  if (pattern.empty() || lfsPanelBusy || !lfs) return;
  const std::string repoID = lfsRepoID(s);
  lfsPanelBusy = true;
  s.background(
      "git.lfs.track", TaskKind::Normal,
      [lfs, repoID, pattern](const base::Context& ctx) {
        return lfs->TrackLFS(ctx, repoID, pattern);
      },
      [this, repoID, pattern](const base::Err& err) {
        patternChanged(*this, repoID, err, L::WorkbenchLFSTracked(pattern), true);
      });
}

void LFSPart::untrackLFSPattern(const std::string& raw) {
  SessionPart& s = session();
  const std::string pattern = trimmed(raw);
  auto lfs = s.services().LFS();
  if (pattern.empty() || lfsPanelBusy || !lfs) return;
  const std::string repoID = lfsRepoID(s);
  lfsPanelBusy = true;
  s.background(
      "git.lfs.untrack", TaskKind::Normal,
      [lfs, repoID, pattern](const base::Context& ctx) {
        return lfs->UntrackLFS(ctx, repoID, pattern);
      },
      [this, repoID, pattern](const base::Err& err) {
        // The pattern came from the caller, not the input, so false keeps what the user has typed
        // there.
        patternChanged(*this, repoID, err, L::WorkbenchLFSUntracked(pattern), false);
      });
}

void LFSPart::loadLFSLocks() {
  SessionPart& s = session();
  const std::string repoID = lfsRepoID(s);
  // An empty ID means no repository or no LFS service, so past this line the service is there.
  if (repoID.empty()) return;
  lfsLocksBusy = true;
  auto lfs = s.services().LFS();
  lfsLocksLoad.start(
      s, "git.lfs.locks", TaskKind::Normal, repoID,
      [lfs, repoID](const base::Context& ctx) { return lfs->LFSLocks(ctx, repoID); },
      [this](base::Result<std::vector<model::LFSLock>> got) { lfsLocksLoaded(std::move(got)); });
}

void LFSPart::lfsLocksLoaded(base::Result<std::vector<model::LFSLock>> got) {
  lfsLocksBusy = false;
  // The code alone does not settle it: the message must also contain kNoRemote. Having no remote
  // then counts as an empty list, not as a failure to report. The leading test keeps error() from
  // being read on a success.
  lfsLocksNoRemote = !got && apperr::Is(got.error(), apperr::codes::Validation) &&
                     std::string(got.error().what()).find(model::kNoRemote) != std::string::npos;
  if (got || lfsLocksNoRemote) {
    lfsLocksUnsupported = false;
    lfsLocksError.clear();
    lfsLocks = got ? std::move(*got) : std::vector<model::LFSLock>{};
  } else if (!apperr::Is(got.error(), apperr::codes::Cancelled)) {
    lfsLocksUnsupported = apperr::Is(got.error(), apperr::codes::GitLFSUnsupported);
    lfsLocksError = errorText(got.error());
    lfsLocks.clear();
  }
  session().refresh();
}

// Reads the session's remotes, not lfsLocksNoRemote, so the text follows an added remote without a
// new locks load.
std::string LFSPart::lfsNoLocksText() const {
  return session().gitRemotes.empty() ? L::WorkbenchLFSLocksNoRemote()
                                      : L::WorkbenchLFSLocksEmpty();
}

bool LFSPart::lfsLockAllowed() const {
  // The service found no lock server, and no remote has come since.
  const bool noServer = lfsLocksNoRemote && session().gitRemotes.empty();
  return !lfsLocksBusy && !noServer && !trimmed(lfsLockInput).empty();
}

// Each opening starts a new listing, and the earlier paths stay until it lands. Without a files
// service or a repository the picker opens with the paths it already has.
void LFSPart::toggleLFSLockFiles() {
  SessionPart& s = session();
  if (lfsLockFilesOpen) {
    lfsLockFilesOpen = false;
    s.refresh();
    return;
  }
  lfsLockFilesOpen = true;
  const std::string repoID = s.gitRepo ? s.gitRepo->ID : std::string();
  if (!s.services().Files || repoID.empty()) {
    s.refresh();
    return;
  }
  lfsLockFilesBusy = true;
  auto files = s.services().Files;
  auto out = std::make_shared<std::vector<std::string>>();
  s.background(
      "files.lfs-lock-picker", TaskKind::Normal,
      [files, repoID, out](const base::Context& ctx) -> base::Err {
        auto got = files->QuickFiles(ctx, repoID);
        if (!got) return got.error();
        // The result can hold a null pointer; out then stays empty, and so does the picker's list.
        if (*got) *out = **got;  // the shared list stays as quick open holds it
        return nullptr;
      },
      [this, repoID, out](const base::Err& err) {
        SessionPart& s = session();
        if (!lfsShown(s, repoID)) return;
        lfsLockFilesBusy = false;
        if (!err) {
          lfsLockFiles = std::move(*out);
        } else if (!apperr::Is(err, apperr::codes::Cancelled)) {
          s.reportError(err);
        }
        s.refresh();
      });
}

void LFSPart::useLFSLockFile(const std::string& path) {
  lfsLockInput = path;
  lfsLockFilesOpen = false;
  session().refresh();
}

namespace {

// The completion of lock and unlock; on success done runs before the reload.
void lockChanged(LFSPart& part, const std::string& repoID, const base::Err& err,
                 const std::function<void()>& done) {
  SessionPart& s = part.session();
  if (!lfsShown(s, repoID)) return;
  part.lfsLocksBusy = false;
  if (err) {
    // Missing lock support is shown in the locks section, which it turns off; other failures go to
    // the session's error.
    if (apperr::Is(err, apperr::codes::GitLFSUnsupported)) {
      part.lfsLocksUnsupported = true;
      part.lfsLocksError = errorText(err);
    } else {
      s.reportError(err);
    }
    s.refresh();
    return;
  }
  s.clearError();
  part.lfsLocksError.clear();
  // Runs before lockChanged returns, so the callers' lambdas can hold references to their local
  // session.
  done();
  part.loadLFSLocks();
  s.refresh();
}

}  // namespace

void LFSPart::lockLFSPath() {
  SessionPart& s = session();
  const std::string path = trimmed(lfsLockInput);
  auto lfs = s.services().LFS();
  // lfsLockAllowed already covers the busy flag, a blank path and a missing remote.
  if (!lfsLockAllowed() || !lfs) return;
  const std::string repoID = lfsRepoID(s);
  lfsLocksBusy = true;
  auto out = std::make_shared<model::LFSLock>();
  s.background(
      "git.lfs.lock", TaskKind::Normal,
      [lfs, repoID, path, out](const base::Context& ctx) -> base::Err {
        auto got = lfs->LockLFS(ctx, repoID, path);
        if (!got) return got.error();
        *out = std::move(*got);
        return nullptr;
      },
      [this, repoID, out](const base::Err& err) {
        SessionPart& s = session();
        lockChanged(*this, repoID, err, [this, &s, out] {
          lfsLockInput.clear();
          lfsLockFilesOpen = false;
          // Names the path from the lock that came back, not the typed text.
          s.ShowToast(L::WorkbenchLFSLockCreated(out->Path));
        });
      });
}

void LFSPart::requestUnlockLFSLock(const model::LFSLock& lock) {
  SessionPart& s = session();
  if (lock.Path.empty() || lfsLocksBusy || !s.services().LFS()) return;
  // The confirmation holds a copy of the lock, so a reload that replaces lfsLocks while the user
  // decides does not change what is asked or released.
  if (lock.Mine) {
    s.requestConfirm(lfs::ConfirmLFSUnlock{lock});
  } else {
    s.requestConfirm(lfs::ConfirmLFSUnlockForce{lock});
  }
  s.refresh();
}

void LFSPart::unlockLFSLock(const model::LFSLock& lock, bool force) {
  SessionPart& s = session();
  // The lock's path as listed: trimming " a.psd" would release a.psd.
  const std::string path = lock.Path;
  auto lfs = s.services().LFS();
  // Tested again after requestUnlockLFSLock: a locks task can start while the confirmation is
  // open, and the unlock is then dropped.
  if (path.empty() || lfsLocksBusy || !lfs) return;
  const std::string repoID = lfsRepoID(s);
  lfsLocksBusy = true;
  s.background(
      "git.lfs.unlock", TaskKind::Normal,
      [lfs, repoID, path, force](const base::Context& ctx) {
        return lfs->UnlockLFS(ctx, repoID, path, force);
      },
      [this, repoID, path](const base::Err& err) {
        SessionPart& s = session();
        lockChanged(*this, repoID, err,
                    [&s, path] { s.ShowToast(L::WorkbenchLFSLockReleased(path)); });
      });
}

void LFSPart::resetLFSPanel() {
  lfsLocksLoad.cancel();  // a load still running is no longer the panel's
  // The cast limits the assignment to the LFSState part, so the session link and lfsLocksLoad
  // survive; that is why the load needs its own cancel above.
  static_cast<LFSState&>(*this) = LFSState();
}

}  // namespace larkspire::views
