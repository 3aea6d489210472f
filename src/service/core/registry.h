#pragma once

// The registry of open repositories: each with its own runner, write lock and
// command log; the Git executable they run; and the watcher of the active one,
// started and stopped on a thread of its own.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/detect.h"
#include "logging/slog.h"
#include "model/repo.h"
#include "service/core/repo_state.h"
#include "service/core/watch.h"

namespace larkspire::config {
class Store;
}

namespace larkspire::service {

class Registry {
 public:
  // cfg may be null (no settings: git found by the default search).
  Registry(std::shared_ptr<config::Store> cfg, logging::SLogger logger);
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;
  // Stops the repository watcher and joins the thread that runs it.
  ~Registry();

  // Opens the folder (or the folder of a named file) and registers it under
  // its id; a folder without Git opens as a plain folder. Watches nothing:
  // the caller asks for that with WatchOpened once it is done opening.
  base::Result<model::Repo> Open(const base::Context& ctx, std::string_view path);
  // Has the watcher follow the opened repository id when it is the active
  // one or none is active. Returns at once, like Activate.
  void WatchOpened(std::string_view id);
  // Makes id the active repository and returns at once: the watcher of the
  // one before stops and the one of id starts on the registry's watch
  // thread, a later request replacing one not yet begun. Change callbacks
  // come for the active repository only from now on.
  void Activate(std::string_view id);
  // Forgets every repository; the watcher stops in the background and calls
  // no callback from now on.
  void Close();
  base::Result<model::GitBinary> DetectBinary(const base::Context& ctx, std::string_view candidate);
  // The last n commands of the repository, with the commands run for no
  // repository (a clone) among them in the order they ran.
  base::Result<std::vector<model::CommandRecord>> Output(std::string_view id, int64_t n);
  // Logs a command that ran for no open repository.
  void addOutsideRecord(const git::CommandRecord& record) { outside_.add(record); }
  // The callback the watcher calls after a change of the active repository
  // (none to stop calling); it runs on the watcher's thread. A write of the
  // index that the last status read began on already is not reported.
  void SetOnRepoChange(RepoChangeFunc onChange);

  // The state of an open repository; git_not_repo "repository is not open"
  // for any other id.
  base::Result<std::shared_ptr<repoState>> state(std::string_view id);
  // The Git executable of the settings (found again when the setting
  // changed).
  base::Result<git::Executable> binary(const base::Context& ctx);
  // The running watcher of the active repository, or null.
  std::shared_ptr<repoWatch> activeWatch();
  // Waits until the watch thread has carried out every request made so far
  // (at most timeout), then returns the running watcher, or null: for tests
  // and benchmarks that wait for the watcher to follow.
  std::shared_ptr<repoWatch> settledWatch(
      std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  // Where every watcher's calls go: the repository the watcher should
  // follow, its state as last opened and the callback, shared with the
  // watchers, which may outlive the registry by a moment.
  struct changeSink {
    std::mutex mu;
    std::string target;
    std::weak_ptr<repoState> state;
    RepoChangeFunc onChange;
    // Passes what the change touched that no status read has shown yet on
    // to the callback; nothing when that is nothing.
    void call(const std::string& id, const model::WatchedRepoChange& seen);
  };

  // Asks the watch thread to have the watcher follow id (none: stop it);
  // takes mu_.
  void wantWatch(std::string id);
  // The watch thread: carries out the latest request until quit_.
  void watchLoop();
  // Brings the watcher in line with want (none: stopped).
  void followRepo(const std::string& want, const std::shared_ptr<repoState>& st, uint64_t request);
  std::string configuredBinary() const;

  const std::shared_ptr<config::Store> cfg_;
  const logging::SLogger logger_;
  const std::shared_ptr<changeSink> sink_ = std::make_shared<changeSink>();
  commandLog outside_;

  // Guards the fields below it; held briefly, never while Git runs or a
  // watcher starts or stops.
  std::mutex mu_;
  git::Executable bin_;
  std::string binValue_;
  std::map<std::string, std::shared_ptr<repoState>, std::less<>> repos_;
  std::string activeID_;
  // The watch thread's requests: the repository to follow, numbered; the
  // number of the last one carried out; a signal for both; the running
  // watcher (set and cleared on the watch thread only).
  std::string wanted_;
  uint64_t asked_ = 0;
  uint64_t done_ = 0;
  bool quit_ = false;
  std::condition_variable watchCv_;
  std::thread watchThread_;
  std::shared_ptr<repoWatch> activeWatch_;
};

}  // namespace larkspire::service
