#pragma once

// The repository watcher: one recursive watcher on the work tree of the
// active repository (folder hints only) and one on its Git folder (exact
// events). Relevant events, those outside dependency, build and editor
// folders and Git's object store and logs, are collapsed into one call of the
// change callback 300 ms after the last of them, which tells what they
// touched.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.h"
#include "logging/slog.h"
#include "model/repo_change.h"
#include "platform/watcher.h"

namespace larkspire::service {

// Called with the repository id and what the events since the last call
// touched, each kind with the time of its newest event; runs on the
// watcher's timer thread with no lock of the service held.
using RepoChangeFunc =
    std::function<void(const std::string& repoID, const model::WatchedRepoChange& seen)>;

// How long the watcher waits after the last relevant event.
inline constexpr std::chrono::milliseconds kRepoWatchDebounce{300};
// How long stop waits for the watcher's threads to end.
inline constexpr std::chrono::seconds kRepoWatchStopWait{2};

// The filters, on paths relative to the watched folder. A work-tree path is
// ignored inside the repository's own ".git" and below any of the build,
// dependency and editor folder names; a Git-folder path below "objects",
// "lfs" or "logs"; in both, files named ".DS_Store".
bool watchWorktreeIgnored(std::string_view path, bool isDir);
bool watchTreeIgnored(std::string_view path, bool isDir);
bool watchGitIgnored(std::string_view path, bool isDir);
// Creating or writing Git's "index.lock" and "HEAD.lock" is no change worth
// telling; removing or renaming them (a command finished) is.
bool watchEventIgnored(std::string_view path, std::string_view kind);
// What a change of path, relative to the Git folder, touched: the staging
// area, refs, the stash, a running operation or the configuration. A lock
// file counts as the file it locks. Files that tell nothing (the last commit
// message) touch nothing; any other file counts as the work tree, since it
// can change what the status lists (info/exclude, say). The Git folder
// itself (a lost event) may have touched anything.
model::RepoChange watchGitChange(std::string_view path);

// What the watcher has taken in so far. The events of one platform watcher
// arrive in order, so once the last path read is one written after others,
// those others were read too. Lets a test wait for a state instead of
// sleeping.
struct repoWatchProgress {
  struct Reads {
    uint64_t events = 0;   // events read, relevant or not
    std::string lastPath;  // the path of the last of them
  };
  Reads worktree;
  Reads git;
  uint64_t calls = 0;  // debounced calls made, whether or not anything was reported
  bool busy = false;   // a call is due or under way
};

class repoWatch : public std::enable_shared_from_this<repoWatch> {
 public:
  // Starts both platform watchers and the watcher's threads. The threads
  // keep the watcher alive on their own: a stop that gives up waiting never
  // leaves one touching freed memory.
  static base::Result<std::shared_ptr<repoWatch>> newRepoWatch(std::string root, std::string gitDir,
                                                               std::string repoID,
                                                               RepoChangeFunc onChange,
                                                               logging::SLogger logger = {});
  ~repoWatch();
  repoWatch(const repoWatch&) = delete;
  repoWatch& operator=(const repoWatch&) = delete;

  // Stops both platform watchers once and waits until the threads have
  // ended, at most kRepoWatchStopWait.
  void stop();

  const std::string& repoID() const { return repoID_; }
  // What the watcher has read so far; see repoWatchProgress.
  repoWatchProgress progress();

 private:
  repoWatch(std::string root, std::string gitDir, std::string repoID, RepoChangeFunc onChange,
            std::shared_ptr<platform::FileWatcher> worktree,
            std::shared_ptr<platform::FileWatcher> git);

  void loop();
  void readWorktree();
  void readGit();
  // Notes a batch read into reads (a part of progress_) and, when it
  // touched anything, adds that to the next call and (re)starts the debounce.
  void took(repoWatchProgress::Reads& reads, const std::vector<platform::FileWatchEvent>& batch,
            const model::WatchedRepoChange& touched);
  // The debounce timer's thread: calls the callback once the events pause.
  void timer();
  // One end (path or former path) of a Git-folder event is left out.
  bool endIgnored(const platform::FileWatchEvent& event, const std::string& rel) const;
  // What a relevant Git-folder event touched, from its ends not ignored.
  model::RepoChange gitEventChange(const platform::FileWatchEvent& event) const;
  void closeWatchers();

  const std::string repoID_;
  const std::string root_;
  const std::string gitDir_;
  const std::shared_ptr<platform::FileWatcher> worktree_;
  const std::shared_ptr<platform::FileWatcher> git_;
  std::once_flag stopOnce_;

  // Guards the fields below.
  std::mutex mu_;
  std::condition_variable cv_;
  bool pending_ = false;
  model::WatchedRepoChange change_;  // what the events of the pending call touched
  bool calling_ = false;             // the timer thread is in the callback
  repoWatchProgress progress_;
  std::chrono::steady_clock::time_point due_;
  bool loopEnded_ = false;   // both platform watchers have stopped
  bool timerEnded_ = false;  // the timer thread has ended (after the loop)
  std::thread::id timerThread_;
  RepoChangeFunc onChange_;
};

}  // namespace larkspire::service
