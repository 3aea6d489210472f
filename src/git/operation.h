#pragma once

// The Git operation a repository is in the middle of (a rebase, a patch
// series, a merge, cherry-pick or revert, a bisection), read from the marker
// files git leaves in the Git folder, and the lock files a crashed or killed
// git command can leave behind.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/time.h"
#include "git/runner.h"

namespace larkspire::git {

// What is in progress. Only Kind says whether there is anything.
struct Operation {
  // "" when nothing is in progress; else "rebase", "am", "merge",
  // "cherry-pick", "revert" or "bisect".
  std::string Kind;
  // A rebase or patch series: the current step and the number of steps (0
  // when unreadable), what the step works on (at most 80 characters and "…"),
  // and the commit at which it stopped.
  int64_t Step = 0;
  int64_t Total = 0;
  std::string Detail;
  std::vector<std::string> Todos;  // next steps of a merge-based rebase, at most 32
  std::string Stopped;
  bool EditStop = false;  // the last step done is an "edit"

  bool Empty() const { return Kind.empty(); }

  friend bool operator==(const Operation&, const Operation&) = default;
};

// A lock file left in the Git folder.
struct LockFile {
  std::string Rel;  // relative to the Git folder searched ("index.lock")
  base::Time ModTime;
  int64_t Size = 0;
};

// What RemoveLockFiles removed, and the first failure it met on the way.
struct RemovedLocks {
  std::vector<LockFile> Removed;
  base::Err Err;
};

// The absolute Git folder, asked of git once per repository and kept in the
// runner's shared cache; empty when git cannot tell (nothing is cached then).
std::string AbsoluteGitDir(const Runner& runner, const base::Context& ctx);

// The operation in progress; empty when there is none or the Git folder is
// unknown. Never fails: an unreadable marker file counts as empty. Named
// ReadOperation because Operation names the record.
Operation ReadOperation(const Runner& runner, const base::Context& ctx);

// The reading of ReadOperation on a known absolute Git folder.
Operation operationIn(const std::string& gitDir);

// The deletion step of RemoveLockFiles on a listing of the absolute folder
// gitDir.
RemovedLocks removeLocks(const std::string& gitDir, std::vector<LockFile> locks);

// The lock files (names ending ".lock") in gitDir and its folders up to 6
// levels down, in byte order of Rel, at most 200. Git's object store, logs,
// hooks, linked worktrees, submodules and rebase state are not searched. An
// empty path or one that is not a folder has no lock files.
base::Result<std::vector<LockFile>> LockFiles(std::string_view gitDir);

// Lists the lock files and deletes them. A file that is already gone is left
// out silently; another failure is kept (the first only) and the deletion
// goes on. Nothing is removed outside gitDir, even when a folder on the way
// has been swapped for a symbolic link.
RemovedLocks RemoveLockFiles(std::string_view gitDir);

}  // namespace larkspire::git
