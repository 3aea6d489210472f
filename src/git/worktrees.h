#pragma once

// The linked worktrees of a repository: listing them from git's NUL-separated
// porcelain form, and adding, moving, locking, unlocking, removing and pruning
// them. Each command is one fixed argument vector; paths and names that git
// could read as options are refused before anything runs.

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

// The argument checks, made before git runs.
inline const base::Err ErrWorktreePathRequired = base::New("worktree path is required");
inline const base::Err ErrNewBranchRequired = base::New("new branch name is required");
inline const base::Err ErrWorktreeMoveRequired =
    base::New("worktree source and destination are required");

// One worktree, as Worktrees reads it.
struct WorktreeInfo {
  std::string Path;    // absolute folder, byte for byte as git prints it
  std::string Head;    // commit at its HEAD; empty for a bare entry
  std::string Branch;  // short branch name; empty when detached or bare
  bool Bare = false;
  bool Detached = false;
  bool Locked = false;
  std::string LockReason;  // trimmed; empty when none was given
  bool Current = false;    // the folder the runner works in
  bool Stale = false;      // the folder cannot be examined (missing, inaccessible)

  friend bool operator==(const WorktreeInfo&, const WorktreeInfo&) = default;
};

// Every worktree in git's order, the main one first, with Current and Stale
// filled in.
base::Result<std::vector<WorktreeInfo>> Worktrees(const Runner& runner, const base::Context& ctx);

// Adds a worktree at path. With newBranch it creates branch there (from
// commit when given); else it checks out branch when given (commit unused);
// else it detaches at commit, or at HEAD when commit is blank.
base::Err AddWorktree(const Runner& runner, const base::Context& ctx, std::string_view path,
                      std::string_view branch, bool newBranch, std::string_view commit);

base::Err RemoveWorktree(const Runner& runner, const base::Context& ctx, std::string_view path,
                         bool force);

// Forgets worktrees whose folders are gone.
base::Err PruneWorktrees(const Runner& runner, const base::Context& ctx);

base::Err MoveWorktree(const Runner& runner, const base::Context& ctx, std::string_view source,
                       std::string_view destination);

// Locks against pruning; a blank reason locks without one.
base::Err LockWorktree(const Runner& runner, const base::Context& ctx, std::string_view path,
                       std::string_view reason);

base::Err UnlockWorktree(const Runner& runner, const base::Context& ctx, std::string_view path);

// Mends the links between the repository and the worktree now at path,
// after its folder was moved by hand.
base::Err RepairWorktree(const Runner& runner, const base::Context& ctx, std::string_view path);

// Parses the output of `git worktree list --porcelain -z`. Current and Stale
// stay false: they depend on the file system, not on the text.
std::vector<WorktreeInfo> ParseWorktrees(std::string_view out);

}  // namespace larkspire::git
