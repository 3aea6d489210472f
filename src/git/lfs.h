#pragma once

// Git LFS through the machine's git-lfs extension: its probe, the listing of
// LFS files, pull, the tracked patterns and the lock commands. A pattern or
// path from a caller is refused when git-lfs would read it as an option and
// is otherwise handed over as one argument after "--".

#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

// What `git lfs version` prints; fails when git-lfs is missing or broken.
base::Result<std::string> LFSVersion(const Runner& runner, const base::Context& ctx);

// The names of the LFS files of the work tree, one a line (`git lfs ls-files -n`).
base::Result<std::string> LFSFileNames(const Runner& runner, const base::Context& ctx);

// Downloads the LFS content of the checked-out files into the work tree.
base::Err LFSPull(const Runner& runner, const base::Context& ctx);

// The report of `git lfs track` without arguments: the tracked patterns and
// then the excluded ones, each with the attributes file it comes from.
base::Result<std::string> LFSTrackedPatterns(const Runner& runner, const base::Context& ctx);

// Adds or removes pattern in the work tree's .gitattributes.
base::Err LFSTrack(const Runner& runner, const base::Context& ctx, std::string_view pattern);
base::Err LFSUntrack(const Runner& runner, const base::Context& ctx, std::string_view pattern);

// The remote's locks as git-lfs prints them in JSON.
base::Result<std::string> LFSLocksJSON(const Runner& runner, const base::Context& ctx);

// Locks path (relative to the work-tree root) on the remote; the reply in JSON.
base::Result<std::string> LFSLock(const Runner& runner, const base::Context& ctx,
                                  std::string_view path);

// Releases the lock of path; force releases another user's lock.
base::Err LFSUnlock(const Runner& runner, const base::Context& ctx, std::string_view path,
                    bool force);

}  // namespace larkspire::git
