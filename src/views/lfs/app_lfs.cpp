#include <memory>
#include <utility>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/framework/format.h"

namespace larkspire::views {
namespace {

namespace L = locales;

bool lfsShown(const App& app, const std::string& repoID) {
  return app.gitRepo && app.gitRepo->ID == repoID;
}

// The open repository's id when the LFS role is there; empty otherwise.
std::string lfsRepoID(const App& app) {
  if (!app.services.LFS() || !app.gitRepo) return {};
  return app.gitRepo->ID;
}

bool lfsCanOpen(const App& app) {
  return app.services.LFS() && app.gitRepo && !app.gitRepo->Root.empty() && !app.gitOpening;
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
  if (!lfsCanOpen(app())) return;
  lfsPanelOpen = true;
  lfsPanelError.clear();
  loadLFSPatterns();
  loadLFSLocks();
  app().refresh();
}

void LFSPart::openLFSLocks() {
  if (!lfsCanOpen(app())) return;
  lfsPanelOpen = true;
  lfsLocksError.clear();
  loadLFSPatterns();
  loadLFSLocks();
  app().refresh();
}

void LFSPart::closeLFSPanel() {
  lfsLocksLoad.interrupt();
  lfsPanelOpen = false;
  app().refresh();
}

void LFSPart::loadLFSPatterns() {
  App& a = app();
  const std::string repoID = lfsRepoID(a);
  auto lfs = a.services.LFS();
  if (!lfs) return;
  lfsPanelBusy = true;
  auto out = std::make_shared<std::vector<std::string>>();
  a.background(
      "git.lfs.patterns", TaskKind::Normal,
      [lfs, repoID, out](const base::Context& ctx) -> base::Err {
        auto got = lfs->LFSPatterns(ctx, repoID);
        if (!got) return got.error();
        *out = std::move(*got);
        return nullptr;
      },
      [this, repoID, out](const base::Err& err) {
        App& a = app();
        if (!lfsShown(a, repoID)) return;
        lfsPanelBusy = false;
        if (err) {
          lfsPanelError = errorText(err);
        } else {
          lfsPanelError.clear();
          lfsPatterns = std::move(*out);
        }
        a.refresh();
      });
}

namespace {

// The completion of track and untrack.
void patternChanged(App& a, const std::string& repoID, const base::Err& err, std::string toast,
                    bool clearInput) {
  if (!lfsShown(a, repoID)) return;
  a.lfsPanelBusy = false;
  if (err) {
    a.reportError(err);
    a.refresh();
    return;
  }
  a.clearError();
  if (clearInput) a.lfsPatternInput.clear();
  a.toastMsg = std::move(toast);
  a.loadLFSPatterns();
  a.refreshGit();
  a.refresh();
}

}  // namespace

void LFSPart::trackLFSPattern() {
  App& a = app();
  const std::string pattern = trimmed(lfsPatternInput);
  auto lfs = a.services.LFS();
  if (pattern.empty() || lfsPanelBusy || !lfs) return;
  const std::string repoID = lfsRepoID(a);
  lfsPanelBusy = true;
  a.background(
      "git.lfs.track", TaskKind::Normal,
      [lfs, repoID, pattern](const base::Context& ctx) {
        return lfs->TrackLFS(ctx, repoID, pattern);
      },
      [this, repoID, pattern](const base::Err& err) {
        patternChanged(app(), repoID, err, L::WorkbenchLFSTracked(pattern), true);
      });
}

void LFSPart::untrackLFSPattern(const std::string& raw) {
  App& a = app();
  const std::string pattern = trimmed(raw);
  auto lfs = a.services.LFS();
  if (pattern.empty() || lfsPanelBusy || !lfs) return;
  const std::string repoID = lfsRepoID(a);
  lfsPanelBusy = true;
  a.background(
      "git.lfs.untrack", TaskKind::Normal,
      [lfs, repoID, pattern](const base::Context& ctx) {
        return lfs->UntrackLFS(ctx, repoID, pattern);
      },
      [this, repoID, pattern](const base::Err& err) {
        patternChanged(app(), repoID, err, L::WorkbenchLFSUntracked(pattern), false);
      });
}

void LFSPart::loadLFSLocks() {
  App& a = app();
  const std::string repoID = lfsRepoID(a);
  if (repoID.empty()) return;
  lfsLocksBusy = true;
  auto lfs = a.services.LFS();
  lfsLocksLoad.start(
      a, "git.lfs.locks", TaskKind::Normal, repoID,
      [lfs, repoID](const base::Context& ctx) { return lfs->LFSLocks(ctx, repoID); },
      [this](base::Result<std::vector<model::LFSLock>> got) { lfsLocksLoaded(std::move(got)); });
}

void LFSPart::lfsLocksLoaded(base::Result<std::vector<model::LFSLock>> got) {
  lfsLocksBusy = false;
  if (got) {
    lfsLocksUnsupported = false;
    lfsLocksError.clear();
    lfsLocks = std::move(*got);
  } else if (!apperr::Is(got.error(), apperr::codes::Cancelled)) {
    lfsLocksUnsupported = apperr::Is(got.error(), apperr::codes::GitLFSUnsupported);
    lfsLocksError = errorText(got.error());
    lfsLocks.clear();
  }
  app().refresh();
}

void LFSPart::toggleLFSLockFiles() {
  App& a = app();
  if (lfsLockFilesOpen) {
    lfsLockFilesOpen = false;
    a.refresh();
    return;
  }
  lfsLockFilesOpen = true;
  const std::string repoID = a.gitRepo ? a.gitRepo->ID : std::string();
  if (!a.services.Files || repoID.empty()) {
    a.refresh();
    return;
  }
  lfsLockFilesBusy = true;
  auto files = a.services.Files;
  auto out = std::make_shared<std::vector<std::string>>();
  a.background(
      "files.lfs-lock-picker", TaskKind::Normal,
      [files, repoID, out](const base::Context& ctx) -> base::Err {
        auto got = files->QuickFiles(ctx, repoID);
        if (!got) return got.error();
        if (*got) *out = **got;  // the shared list stays as quick open holds it
        return nullptr;
      },
      [this, repoID, out](const base::Err& err) {
        App& a = app();
        if (!lfsShown(a, repoID)) return;
        lfsLockFilesBusy = false;
        if (!err) {
          lfsLockFiles = std::move(*out);
        } else if (!apperr::Is(err, apperr::codes::Cancelled)) {
          a.reportError(err);
        }
        a.refresh();
      });
}

void LFSPart::useLFSLockFile(const std::string& path) {
  lfsLockInput = path;
  lfsLockFilesOpen = false;
  app().refresh();
}

namespace {

// The completion of lock and unlock; on success done runs before the reload.
void lockChanged(App& a, const std::string& repoID, const base::Err& err,
                 const std::function<void()>& done) {
  if (!lfsShown(a, repoID)) return;
  a.lfsLocksBusy = false;
  if (err) {
    if (apperr::Is(err, apperr::codes::GitLFSUnsupported)) {
      a.lfsLocksUnsupported = true;
      a.lfsLocksError = errorText(err);
    } else {
      a.reportError(err);
    }
    a.refresh();
    return;
  }
  a.clearError();
  a.lfsLocksError.clear();
  done();
  a.loadLFSLocks();
  a.refresh();
}

}  // namespace

void LFSPart::lockLFSPath() {
  App& a = app();
  const std::string path = trimmed(lfsLockInput);
  auto lfs = a.services.LFS();
  if (path.empty() || lfsLocksBusy || !lfs) return;
  const std::string repoID = lfsRepoID(a);
  lfsLocksBusy = true;
  auto out = std::make_shared<model::LFSLock>();
  a.background(
      "git.lfs.lock", TaskKind::Normal,
      [lfs, repoID, path, out](const base::Context& ctx) -> base::Err {
        auto got = lfs->LockLFS(ctx, repoID, path);
        if (!got) return got.error();
        *out = std::move(*got);
        return nullptr;
      },
      [this, repoID, out](const base::Err& err) {
        App& a = app();
        lockChanged(a, repoID, err, [&a, out] {
          a.lfsLockInput.clear();
          a.lfsLockFilesOpen = false;
          a.toastMsg = L::WorkbenchLFSLockCreated(out->Path);
        });
      });
}

void LFSPart::requestUnlockLFSLock(const model::LFSLock& lock) {
  App& a = app();
  if (lock.Path.empty() || lfsLocksBusy || !a.services.LFS()) return;
  a.confirmLFSLock = lock;
  a.requestConfirm(lock.Mine ? "lfs-unlock" : "lfs-unlock-force");
  a.refresh();
}

void LFSPart::unlockLFSLock(const model::LFSLock& lock, bool force) {
  App& a = app();
  // The lock's path as listed: trimming " a.psd" would release a.psd.
  const std::string path = lock.Path;
  auto lfs = a.services.LFS();
  if (path.empty() || lfsLocksBusy || !lfs) return;
  const std::string repoID = lfsRepoID(a);
  lfsLocksBusy = true;
  a.background(
      "git.lfs.unlock", TaskKind::Normal,
      [lfs, repoID, path, force](const base::Context& ctx) {
        return lfs->UnlockLFS(ctx, repoID, path, force);
      },
      [this, repoID, path](const base::Err& err) {
        App& a = app();
        lockChanged(a, repoID, err, [&a, path] { a.toastMsg = L::WorkbenchLFSLockReleased(path); });
      });
}

void LFSPart::resetLFSPanel() {
  lfsLocksLoad.cancel();  // a load still running is no longer the panel's
  static_cast<LFSState&>(*this) = LFSState();
}

}  // namespace larkspire::views
