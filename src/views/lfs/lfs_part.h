#pragma once

// The "LFS" panel: the file patterns Git LFS tracks (they live in
// .gitattributes), added and removed here, and the locks held on the
// remote's LFS server, listed, taken on a path and released (another user's
// lock only by a force unlock behind a destructive confirmation). A remote
// without locking turns the locks section into its error text alone.

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "model/admin.h"
#include "views/framework/dialogs.h"
#include "views/framework/load.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kLFSPanelDialog{"LFSPanel"};

// The picker lists at most this many of the repository's files.
inline constexpr size_t lfsLockFilesCap = 200;

// The line under a lock's path: "{owner} · {age}", the owner trimmed or
// "unknown owner" when blank; age is formatRelativeTime of LockedAt.
std::string lfsLockOwnerLine(const model::LFSLock& lock, const base::Time& now);

struct LFSState {
  bool lfsPanelOpen = false;
  bool lfsPanelBusy = false;  // a patterns task runs: load, track, untrack
  std::vector<std::string> lfsPatterns;
  std::string lfsPatternInput;
  std::string lfsPanelError;  // the last patterns load's failure, shown in the panel

  std::vector<model::LFSLock> lfsLocks;  // sorted by path by the service
  bool lfsLocksBusy = false;             // a locks task runs: load, lock, unlock
  std::string lfsLocksError;             // shown in the locks section
  bool lfsLocksUnsupported = false;      // hides the list, the lock row and the picker
  bool lfsLocksNoRemote = false;         // no server to hold locks: Lock stays disabled
  std::string lfsLockInput;
  std::vector<std::string> lfsLockFiles;  // the picker's paths
  bool lfsLockFilesOpen = false;
  bool lfsLockFilesBusy = false;
};

struct LFSPart : LFSState, SessionLink {
  // Only the newest locks load lands and ends lfsLocksBusy, so a replaced
  // load that ends late cannot free the busy flag of the one running. Kept
  // out of LFSState, which a switch resets whole.
  Load<std::vector<model::LFSLock>> lfsLocksLoad;

  // Both open the panel and load both sections; the patterns entry clears
  // the patterns error, the locks entry the locks error.
  void openLFSPatterns();
  void openLFSLocks();
  // "Close": stops a running locks load (its cancellation still ends
  // lfsLocksBusy) and hides the panel.
  void closeLFSPanel();
  void loadLFSPatterns();
  void trackLFSPattern();
  void untrackLFSPattern(const std::string& pattern);
  // Cancels a locks load still running and starts a new one.
  void loadLFSLocks();
  // What the newest locks load of the shown repository returned: busy ends;
  // a cancellation leaves the section as it was.
  void lfsLocksLoaded(base::Result<std::vector<model::LFSLock>> got);
  void toggleLFSLockFiles();
  // "Use" in the picker: the path goes into the lock input, the picker closes.
  void useLFSLockFile(const std::string& path);
  void lockLFSPath();
  // Asks "lfs-unlock" for one's own lock, "lfs-unlock-force" for another's.
  void requestUnlockLFSLock(const model::LFSLock& lock);
  void unlockLFSLock(const model::LFSLock& lock, bool force);
  // A repository switch: the panel closed and emptied, a locks load cancelled.
  void resetLFSPanel();
  // What the locks section says when it lists none: that there is no
  // remote to list them from, or that the remote has none.
  std::string lfsNoLocksText() const;
  // Whether the Lock button may run: a path is typed, no locks task runs and
  // the repository has a remote to hold the lock.
  bool lfsLockAllowed() const;
};

// Registers the panel's commands and its two confirmation operations.
void registerLFS(LFSPart& part);

}  // namespace larkspire::views
