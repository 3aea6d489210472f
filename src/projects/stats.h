#pragma once

// The status reading of one repository: upstream, ahead and behind counts,
// changed paths and a detached head, read from git's short status.

#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/time.h"

namespace larkspire::projects {

struct RepoStat {
  bool Upstream = false;      // the current branch has an upstream
  int Ahead = 0;              // commits ahead of the upstream
  int Behind = 0;             // commits behind the upstream
  int Dirty = 0;              // changed, staged, conflicted or untracked paths
  base::Time Read;            // when the reading started
  bool NotRepo = false;       // always false: an unreadable repository has no record
  bool DetachedHead = false;  // the head is detached

  friend bool operator==(const RepoStat&, const RepoStat&) = default;
};

// Reads the status of the repository at path with the git executable
// gitBinary ("git" when empty), never taking its optional locks or running a
// configured file-system monitor. Fails when git fails or the context ends.
base::Result<RepoStat> statOf(const base::Context& ctx, std::string_view gitBinary,
                              std::string_view path);

// The record of a porcelain v1 status with its branch header ("## ..."),
// Read left zero.
RepoStat parsePorcelainBranch(std::string_view output);

}  // namespace larkspire::projects
