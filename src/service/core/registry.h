#pragma once

// The registry of open repositories: each with its own runner, write lock and
// command log; the Git executable they run; and the watcher of the active one.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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
  // Stops the repository watcher.
  ~Registry();

  // Called once a repository is registered, before Open looks at the
  // context again and starts the watcher: id, display name and branch.
  using OpenedFunc = std::function<void(const base::Context&, const std::string& id,
                                        const std::string& name, const std::string& branch)>;

  // Opens the folder (or the folder of a named file) and registers it under
  // its id; a folder without Git opens as a plain folder.
  base::Result<model::Repo> Open(const base::Context& ctx, std::string_view path,
                                 const OpenedFunc& opened = {});
  void Activate(std::string_view id);
  // Forgets every repository and stops the watcher.
  void Close();
  base::Result<model::GitBinary> DetectBinary(const base::Context& ctx, std::string_view candidate);
  base::Result<std::vector<model::CommandRecord>> Output(std::string_view id, int64_t n);
  // The callback the watcher calls after a change of the active repository
  // (none to stop calling); it runs on the watcher's thread.
  void SetOnRepoChange(RepoChangeFunc onChange);

  // The state of an open repository; git_not_repo "repository is not open"
  // for any other id.
  base::Result<std::shared_ptr<repoState>> state(std::string_view id);
  // The Git executable of the settings (found again when the setting
  // changed).
  base::Result<git::Executable> binary(const base::Context& ctx);
  // The running watcher of the active repository, or null; for tests that
  // wait until it has seen a change.
  std::shared_ptr<repoWatch> activeWatch();

 private:
  // The watcher of the active repository: started for one with a Git folder
  // that is not bare (replacing a watcher of another), stopped otherwise.
  void startRepoWatch(const std::string& root, const std::string& gitDir, const std::string& id);
  void stopRepoWatch();
  std::string configuredBinary() const;

  const std::shared_ptr<config::Store> cfg_;
  const logging::SLogger logger_;

  // Serialises starting and stopping the watcher; taken before mu_.
  std::mutex watchMu_;
  // Guards the fields below it; held briefly, never while Git runs.
  std::mutex mu_;
  git::Executable bin_;
  std::string binValue_;
  std::map<std::string, std::shared_ptr<repoState>, std::less<>> repos_;
  std::string activeID_;
  std::shared_ptr<repoWatch> activeWatch_;
  RepoChangeFunc onRepoChange_;
};

}  // namespace larkspire::service
