#pragma once

// An opened repository, the Git executable and lock files, the recent
// repositories list and the Git command log.

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/time.h"

namespace larkspire::model {

// An opened folder: a repository, a linked worktree, a bare repository or a
// plain folder without Git.
struct Repo {
  // Absolute path of the opened folder with symbolic links resolved; the
  // RepoID of every request about it.
  std::string ID;
  std::string Root;        // the same folder as ID
  std::string GitRoot;     // top of the work tree Git found (may be above Root); Root without Git
  std::string GitDir;      // empty for a plain folder without Git
  std::string Name;        // last element of the folder path
  std::string Branch;      // empty when detached or without Git
  std::string Head;        // full hash of HEAD; empty on an unborn branch
  std::string GitVersion;  // version text of the git executable in use
  bool Bare = false;
  bool Shallow = false;
  bool Worktree = false;  // a linked worktree of another repository
  bool Unborn = false;    // the current branch has no commit yet
  bool Detached = false;  // no current branch but a HEAD commit
};

// The git executable in use.
struct GitBinary {
  std::string Path;
  std::string Version;
};

// One Git lock file of a repository.
struct GitLock {
  std::string Rel;  // relative to the Git folder
  base::Time ModTime;
  int64_t Size = 0;  // bytes
};

// One recently opened repository; the list is kept as JSON in the state store.
struct RecentRepo {
  std::string Path;    // the repository id
  std::string Name;    // display name (last path element)
  std::string Branch;  // branch when it was opened
  base::Time OpenedAt;

  friend bool operator==(const RecentRepo&, const RecentRepo&) = default;
};

// One Git command of a repository's recent command log.
struct CommandRecord {
  // Git arguments without the fixed leading options, credentials in URLs masked.
  std::vector<std::string> Args;
  int64_t ExitCode = 0;  // -1 when the process was killed by a signal
  std::string Stderr;    // trimmed, cut at 500 bytes followed by "…"
  int64_t DurationMS = 0;
  base::Time At;  // when the command ran
};

// The lock files removed, and the error that stopped the removal.
struct ClearedLocks {
  std::vector<GitLock> Removed;
  base::Err Err;
};

}  // namespace larkspire::model
