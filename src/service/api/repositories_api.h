#pragma once

// Opening, switching and closing the window's repositories, cloning and
// creating them, the recent list, the Git executable and the command log.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/remote.h"
#include "model/repo.h"
#include "model/repo_change.h"

namespace larkspire::service {

class RepositoriesAPI {
 public:
  // Called with the id of the repository that changed and what the change
  // touched, each kind with the time of its newest event, on the watcher's
  // thread, with no lock of the service held.
  using RepoChangeFunc =
      std::function<void(const std::string& repoID, const model::WatchedRepoChange& seen)>;

  virtual ~RepositoriesAPI() = default;

  virtual base::Result<model::Repo> Open(const base::Context& ctx, std::string_view path) = 0;
  virtual void Activate(std::string_view id) = 0;
  virtual void Close() = 0;
  // Probes candidate alone, never another git in its place (searches only
  // when it is blank), without changing the executable the service uses.
  virtual base::Result<model::GitBinary> DetectBinary(const base::Context& ctx,
                                                      std::string_view candidate) = 0;
  // The last n command records of the repository (all when n <= 0), oldest
  // first.
  virtual base::Result<std::vector<model::CommandRecord>> Output(const base::Context& ctx,
                                                                 std::string_view id,
                                                                 int64_t n) = 0;
  // The callback for changes of the active repository (none to stop).
  virtual void SetOnRepoChange(RepoChangeFunc onChange) = 0;

  virtual base::Result<std::vector<model::RecentRepo>> Recent(const base::Context& ctx) = 0;
  virtual base::Err ForgetRecent(const base::Context& ctx, std::string_view path) = 0;
  virtual base::Err ClearRecent(const base::Context& ctx) = 0;

  // Clones into a missing or empty folder and opens the clone; a failed or
  // cancelled clone leaves nothing of its own behind.
  virtual base::Result<model::Repo> Clone(const base::Context& ctx,
                                          const model::CloneRequest& req) = 0;
  // Makes a repository on branch main in a missing or empty folder and opens
  // it.
  virtual base::Result<model::Repo> Init(const base::Context& ctx, std::string_view path) = 0;
};

}  // namespace larkspire::service
