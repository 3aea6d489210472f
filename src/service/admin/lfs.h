#pragma once

// The pieces of the Git LFS operations that are not operations themselves:
// the pointer test, the readers of git-lfs's replies, the checks of patterns
// and lock paths, the git-lfs probe and the sorting of lock failures.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/admin.h"

namespace larkspire::service {

struct repoState;

// Time limits: the git-lfs probe, each lock command, reading user.name.
inline constexpr std::chrono::seconds kLFSProbeTimeout{10};
inline constexpr std::chrono::seconds kLFSLockTimeout{20};
inline constexpr std::chrono::seconds kLFSUserNameTimeout{3};
// The local git-lfs commands (listing files and patterns, track, untrack):
// they never touch the network, but a hung one must not hold the write lock.
inline constexpr std::chrono::seconds kLFSLocalTimeout{60};

// LFS files whose start LFSHealth reads, and how much of each: a pointer
// file is always smaller than 1024 bytes.
inline constexpr size_t kLFSHealthMaxFiles = 200;
inline constexpr int64_t kLFSPointerHeadBytes = 1024;

// content, trimmed of white space, begins with the version line of the Git
// LFS pointer format, version 1.
bool isLFSPointer(std::string_view content);

// The tracked patterns of `git lfs track`'s report without their source
// suffix, in order of first appearance; excluded patterns are never taken.
std::vector<std::string> ParseLFSPatterns(std::string_view text);

// The trimmed pattern, or validation "invalid pattern" (Op "git.lfs.track"):
// empty, over 512 bytes, beginning with "-", or holding a control character
// (a tab would add attributes of its own to the .gitattributes line).
base::Result<std::string> validateLFSPattern(std::string_view pattern);

// Runs `git lfs version` within kLFSProbeTimeout: cancelled when ctx ended,
// git_timeout when the probe ran out of time, git_lfs "git-lfs is not
// installed" otherwise.
base::Err requireLFSOp(const base::Context& ctx, const repoState& st, std::string_view op);
// The probe of the pattern operations (their op is "git.lfs.track").
base::Err requireLFS(const base::Context& ctx, const repoState& st);

// Whether the repository uses Git LFS, whether git-lfs runs, and how many of
// the first kLFSHealthMaxFiles LFS files are still pointer files. Never
// fails: what cannot be read lowers what it reports. The doctor uses it too.
model::LFSHealth lfsHealth(const base::Context& ctx, const repoState& st);

// The configured user.name, trimmed; empty on any failure.
std::string lfsUserName(const base::Context& ctx, const repoState& st);

// The cleaned repository-relative lock path, or a validation error of Op
// "git.lfs.lock": "invalid lock path", "path escapes the repository", "path
// targets git metadata", or the work-tree confinement's own.
base::Result<std::string> lfsLockPath(const repoState& st, std::string_view path);

// Sorts a failed lock command into git_lfs, git_lfs_unsupported,
// git_lfs_locked, git_auth, git_network or git_lfs_failed from its output; a
// cancelled or expired context is cancelled. Null stays null.
base::Err classifyLFSLock(const base::Context& ctx, std::string_view op, const base::Err& err);

// The lock list of `git lfs locks --json` (an array, or an object holding it
// under "locks"), sorted by path, locks without a path left out.
base::Result<std::vector<model::LFSLock>> ParseLFSLocksJSON(std::string_view text);
// The reply of `git lfs lock --json` (the lock, or an object holding it under
// "lock"); fallbackPath stands in for an empty reply or a missing path.
base::Result<model::LFSLock> parseLFSLockJSON(std::string_view text, std::string_view fallbackPath);

// Marks the locks whose owner is userName, ignoring case (Unicode simple case
// folding); an empty name marks none.
void markMine(std::vector<model::LFSLock>& locks, std::string_view userName);

}  // namespace larkspire::service
