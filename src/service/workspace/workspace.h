#pragma once

// The operations over many repositories at once that the workspace page
// asks for: the overview, the recent activity, a code search and a bulk
// fetch or pull. Each repository is read by a runner of its own under a time
// limit of its own, from a small pool of workers; nothing goes through the
// registry of open repositories, so no write lock is taken and no command
// log grows. One repository's failure is a code in its own result.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/detect.h"
#include "logging/slog.h"
#include "model/workspace.h"
#include "service/api/workspace_api.h"

namespace larkspire::service {

// The time each repository may take, per operation.
struct WorkspaceLimits {
  std::chrono::milliseconds Overview{3000};
  std::chrono::milliseconds Activity{2000};
  std::chrono::milliseconds Search{2000};
  std::chrono::milliseconds Fetch{15000};
  std::chrono::milliseconds Pull{30000};
};

class Workspace : public WorkspaceAPI {
 public:
  // Resolves the Git executable once per call.
  using BinaryFunc = std::function<base::Result<git::Executable>(const base::Context&)>;

  // logger may be empty.
  Workspace(BinaryFunc binary, logging::SLogger logger);

  base::Result<std::vector<model::WorkspaceRepo>> WorkspaceOverview(
      const base::Context& ctx, const std::vector<std::string>& paths, int64_t limit) override;
  base::Result<model::WorkspaceActivity> WorkspaceActivity(const base::Context& ctx,
                                                           const std::vector<std::string>& paths,
                                                           std::string_view query,
                                                           int64_t limit) override;
  base::Result<model::WorkspaceCodeSearch> WorkspaceCodeSearch(
      const base::Context& ctx, const std::vector<std::string>& paths, std::string_view query,
      const model::WorkspaceCodeSearchOptions& opts) override;
  model::BulkSyncOutcome BulkSync(const base::Context& ctx, const std::vector<std::string>& paths,
                                  std::string_view op) override;

  // Tests shorten these before a call.
  WorkspaceLimits Limits;
  // Called on the worker as a bulk-sync repository starts (true) and ends
  // (false); a repository runs its Git commands one after another, so the
  // repositories between the two calls bound the Git processes running.
  std::function<void(bool)> OnBulkRepo;

 private:
  const BinaryFunc binary_;
  const logging::SLogger logger_;
};

// ---- Shared by the four operations ----------------------------------------

// The paths trimmed, blank ones dropped, cleaned lexically and without
// repeats (compared byte for byte, so /src/App and /src/app stay apart), in
// the given order, at most limit of them (30 unless 1 to 30).
std::vector<std::string> workspacePaths(const std::vector<std::string>& paths, int64_t limit);

// The code word for one repository's failed read: empty for none;
// git_timeout when its own time ran out, cancelled when the caller's context
// ended, not_found, git_bare, or what classify gives ("internal" for none).
std::string workspaceErrorCode(const base::Context& ctx, const base::Err& err);

// Runs fn(i) for i in 0 … n−1 on min(n, workers) threads that take the
// indices in order, and returns when every call has returned.
void forEachIndex(size_t n, size_t workers, const std::function<void(size_t)>& fn);

// ---- Overview ---------------------------------------------------------------

// Reads one repository within limit; a failure goes into Error.
model::WorkspaceRepo workspaceRepo(const base::Context& ctx, const std::string& gitPath,
                                   const std::string& path,
                                   std::chrono::milliseconds limit = std::chrono::seconds(3));

// ---- Activity ---------------------------------------------------------------

// A parsed activity query: lower-cased repository terms ("repo:name") and
// text terms.
struct workspaceActivityQuery {
  std::vector<std::string> Repos;
  std::vector<std::string> Text;

  // Some repository term is in the commit's repository name or path, and
  // every text term is in its subject, author or hashes.
  bool match(const model::WorkspaceActivityCommit& c) const;
};

workspaceActivityQuery parseWorkspaceActivityQuery(std::string_view query);

// The 50 newest commits over every ref of one repository, or a code.
std::pair<std::vector<model::WorkspaceActivityCommit>, std::string> workspaceActivityRepo(
    const base::Context& ctx, const std::string& gitPath, const std::string& path,
    std::chrono::milliseconds limit = std::chrono::seconds(2));

// ---- Bulk sync --------------------------------------------------------------

// The paths trimmed, blank ones and "." dropped, cleaned lexically and
// without repeats (byte for byte), at most 100.
std::vector<std::string> bulkSyncPaths(const std::vector<std::string>& paths);

// Fetches or pulls (fast-forward only) one repository within limit.
model::BulkSyncResult bulkSyncRepo(const base::Context& ctx, const std::string& gitPath,
                                   const std::string& path, std::string_view op,
                                   std::chrono::milliseconds limit);

// result with the failure err recorded: cancelled, git_timeout or the
// classified code with its detail.
model::BulkSyncResult bulkSyncFailure(model::BulkSyncResult result, const base::Context& repoCtx,
                                      const base::Context& runCtx, const base::Err& err);

// The first line of a failure's text (Git's standard error first), URL
// credentials masked, at most 200 bytes cut at a character boundary and
// then "…".
std::string bulkSyncDetail(const base::Err& err);

}  // namespace larkspire::service
