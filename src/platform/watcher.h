#pragma once

// A recursive file watcher on Linux inotify: one watch per folder below the
// watched folder (ignored folders get none), new folders watched as they
// appear, events delivered in batches after a short quiet spell.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "logging/slog.h"

namespace larkspire::platform {

// What Next fails with once Close was called (or the last handle dropped).
inline const base::Err WatcherClosed = base::New("file watcher closed");
// What Next fails with, wrapped with the folder, once the watched folder
// itself was removed, moved away or unmounted.
inline const base::Err WatchedFolderGone = base::New("watched folder is gone");

// Values of FileWatchEvent::Op.
namespace file_watch_op {
inline const std::string Create = "create";
inline const std::string Write = "write";
inline const std::string Remove = "remove";
inline const std::string Rename = "rename";
// Something changed at or below Path, without an exact operation.
inline const std::string Hint = "hint";
}  // namespace file_watch_op

struct FileWatchEvent {
  std::string Op;       // one of file_watch_op
  std::string Path;     // relative to the watched folder; "" is the folder itself
  std::string OldPath;  // the former path of a rename; empty otherwise
  bool IsDir = false;
  // When the watcher read it from the system, just after it happened; for
  // events merged into one, the newest. Not part of what happened: equality
  // leaves it out.
  std::chrono::steady_clock::time_point At{};

  friend bool operator==(const FileWatchEvent& a, const FileWatchEvent& b) {
    return a.Op == b.Op && a.Path == b.Path && a.OldPath == b.OldPath && a.IsDir == b.IsDir;
  }
};

// Path relative to the watched folder and whether it is a folder → true to
// leave it, and for a folder everything below it, unwatched and unreported.
// Called on the caller's thread during watchFiles and on the watcher's own
// thread afterwards (never on both at once) until the watcher has stopped.
using WatchIgnore = std::function<bool(std::string_view rel, bool isDir)>;

struct WatchOptions {
  // Report "hint" events for the changed folders instead of exact
  // per-file operations.
  bool HintsOnly = false;
  // A batch is delivered once no event came for Debounce, and at the latest
  // MaxDelay after its first event.
  std::chrono::milliseconds Debounce{50};
  std::chrono::milliseconds MaxDelay{500};
  // At most this many watched entries (folders, the watched folder itself
  // included and always watched); beyond, folders go unwatched and one
  // warning is logged.
  size_t MaxEntries = 100'000;
  // Receives the warnings (watch cap, system inotify limit); may discard.
  logging::SLogger Logger;
  // Test hook: called by Next, with the watcher's lock held, just before it
  // blocks for a batch, so that whatever the hook sets off reaches Next only
  // once it waits. Never set in production.
  std::function<void()> NextWaits = nullptr;
};

class FileWatcher {
 public:
  virtual ~FileWatcher() = default;

  // The next batch of events (blocking). Fails once the watcher was closed
  // or broke down, or when ctx ends; callers end their read loop then.
  virtual base::Result<std::vector<FileWatchEvent>> Next(const base::Context& ctx) = 0;

  // Asks the watcher to stop and wakes a waiting Next; returns at once and
  // always succeeds. A second Close does nothing.
  virtual base::Err Close() = 0;

  // Waits until the watcher has fully stopped (its thread ended), at most
  // timeout; true when it has.
  virtual bool WaitDone(std::chrono::nanoseconds timeout) = 0;

  // The number of folders being watched now.
  virtual size_t Watches() const = 0;
};

// Starts watching folder (resolved to an absolute path without links) and
// everything below it that ignore does not leave out. A folder that does not
// exist fails at once. The initial walk is done when it returns; ctx bounds
// only that walk, not the watcher's life. A null ignore leaves nothing out. The watcher's thread
// keeps its own state alive: a FileWatcher dropped or given up on never leaves a thread touching
// freed memory.
base::Result<std::shared_ptr<FileWatcher>> watchFiles(const base::Context& ctx,
                                                      const std::string& folder, WatchIgnore ignore,
                                                      WatchOptions options = {});

}  // namespace larkspire::platform
