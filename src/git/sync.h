#pragma once

// Exchanging commits with remotes: fetch, pull, push, deleting a remote
// branch and pruning stale remote-tracking branches, and the upstream of the
// current branch. Each operation checks its arguments and runs one fixed git
// command; git's failures come back unchanged (a CommandError, or the
// context's error).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

// Receives one line of git's progress text at a time.
using ProgressFunc = std::function<void(const std::string&)>;

// Runs args on a copy of runner whose Progress is progress (an empty one
// reports nothing); runner itself is never changed, so the callback never
// reaches another command running at the same time.
Result RunProgress(const Runner& runner, const base::Context& ctx, ProgressFunc progress,
                   const std::vector<std::string>& args);

// The upstream of the current branch, split into a configured remote and the
// branch on it.
struct UpstreamRef {
  std::string Remote;  // empty when no configured remote names it
  std::string Branch;
  bool Found = false;
};

// Reads the upstream of the current branch. Never fails: no upstream, a
// detached HEAD or a repository without commits give Found = false.
UpstreamRef Upstream(const Runner& runner, const base::Context& ctx);

// Splits an upstream as git abbreviates it ("origin/feature/x") at the
// longest configured remote name that prefixes it followed by "/", since a
// remote name may itself hold "/". With no such remote the remote is empty
// and the branch is the whole name. Empty name: nothing found.
UpstreamRef SplitUpstream(std::string_view name, const std::vector<std::string>& remotes);

// SplitUpstream of a remote-tracking name ("origin/team/feature") over the
// remotes configured in the repository; when git cannot list them, the name
// is split at its first "/".
UpstreamRef SplitRemoteTracking(const Runner& runner, const base::Context& ctx,
                                std::string_view name);

// Fetches one remote (passed as given), or every remote when remote is
// empty, pruning stale remote-tracking branches and reporting progress.
base::Err Fetch(const Runner& runner, const base::Context& ctx, std::string_view remote,
                ProgressFunc progress);

// Fetches every remote, pruning stale remote-tracking branches, without
// asking git for progress: for runs whose progress nobody follows, since
// git's progress costs the fetch and the remote's side real time.
base::Err FetchAllQuietly(const Runner& runner, const base::Context& ctx);

// Fetches the tags of one remote, or of every remote when remote is blank.
base::Err FetchTags(const Runner& runner, const base::Context& ctx, std::string_view remote,
                    ProgressFunc progress);

// Removes the remote-tracking branches whose branch is gone from the remote
// (trimmed; required).
base::Err PruneRemote(const Runner& runner, const base::Context& ctx, std::string_view remote);

// Pulls with the strategy named by mode: "rebase", "ff-only", or a merge for
// any other value. An empty remote pulls the configured upstream (the branch
// is then ignored); an empty branch pulls the remote's default.
base::Err Pull(const Runner& runner, const base::Context& ctx, std::string_view remote,
               std::string_view branch, std::string_view mode, ProgressFunc progress);

// The files a pull of remote's branch would write over without git guarding
// them: paths the incoming commits add since the merge base with HEAD that
// exist under root (the work tree's top) as files or links the index does not
// track (untracked or ignored), or whose leading folder exists as such a
// file; where such a path exists as a folder, every file below it the index
// does not track (a nested repository named as its folder), every folder
// below it that holds nothing or cannot be listed (the folder itself when
// so) and every FIFO, socket or device below it. A named remote is fetched first (its
// branch alone when given), so the incoming tip is current; with no remote the upstream is compared
// as it is. Nothing is found when the incoming tip cannot be resolved.
base::Result<std::vector<std::string>> IncomingOverUntracked(const Runner& runner,
                                                             const base::Context& ctx,
                                                             std::string_view remote,
                                                             std::string_view branch,
                                                             const std::string& root);

// How to push a branch.
struct PushOptions {
  bool SetUpstream = false;     // record remote's branch as the upstream
  bool ForceWithLease = false;  // overwrite the remote branch if it is where we last saw it
  ProgressFunc Progress{};      // empty: no progress reported
};

// Pushes branch to remote (both as given, both required once trimmed), with
// machine-readable per-ref results; forcing compares the remote branch with
// its remote-tracking branch before overwriting it.
base::Err Push(const Runner& runner, const base::Context& ctx, std::string_view remote,
               std::string_view branch, const PushOptions& opts);

// How to push one ref.
struct PushRefOptions {
  bool ForceWithLease = false;  // as for PushOptions
};

// Pushes source to the branch destination of remote (all trimmed, all
// required): "source:refs/heads/destination".
base::Err PushRef(const Runner& runner, const base::Context& ctx, std::string_view remote,
                  std::string_view source, std::string_view destination,
                  const PushRefOptions& opts);

// Deletes branch on remote (both trimmed, both required).
base::Err DeleteRemoteBranch(const Runner& runner, const base::Context& ctx,
                             std::string_view remote, std::string_view branch);

}  // namespace larkspire::git
