#pragma once

// Records of repository administration: Git LFS, hooks, worktrees,
// submodules, configuration, identity, signing, sparse checkout and object
// statistics.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/time.h"

namespace larkspire::model {

// Git LFS state of a repository.
struct LFSHealth {
  bool Used = false;       // the repository uses Git LFS (attributes or LFS configuration)
  bool Installed = false;  // Git LFS is available
  int64_t Pending = 0;     // LFS files whose content is not downloaded yet
};

// One Git LFS file lock.
struct LFSLock {
  std::string ID;     // lock id
  std::string Path;   // locked file
  std::string Owner;  // owner name
  base::Time LockedAt;
  bool Mine = false;  // the current user holds it

  friend bool operator==(const LFSLock&, const LFSLock&) = default;
};

// One Git hook.
struct Hook {
  std::string Name;      // hook name
  std::string Path;      // its file
  bool Enabled = false;  // the file is executable
};

// One worktree of the repository.
struct WorktreeInfo {
  std::string Path;    // its folder
  std::string Head;    // its HEAD commit
  std::string Branch;  // empty when detached
  bool Bare = false;   // the bare main repository
  bool Detached = false;
  bool Locked = false;
  std::string LockReason;
  bool Current = false;  // the worktree that is open
  bool Stale = false;    // its folder no longer exists
};

// One worktree action. The first that applies is taken: Prune prunes stale
// worktrees; Lock or Unlock locks (with Reason) or unlocks Path; Move moves
// Path to NewPath; Delete removes Path (forced with Force; the open worktree
// is refused). Otherwise a worktree is added at Path: with NewBranch a new
// branch Branch is made there from Target; with only Branch that existing
// branch is put there (a Target is then refused); with neither, a detached
// checkout of Target.
struct WorktreeRequest {
  std::string RepoID;
  std::string Path;        // worktree folder
  std::string Branch;      // branch to check out or create
  std::string Target;      // start point; must not begin with "-"
  bool NewBranch = false;  // create Branch
  bool Delete = false;
  bool Force = false;
  bool Prune = false;
  bool Lock = false;
  bool Unlock = false;
  bool Move = false;
  std::string Reason;   // lock reason
  std::string NewPath;  // destination of a move
};

// Values of Submodule::Status.
namespace submodule_status {
inline const std::string Current = "current";
inline const std::string Modified = "modified";  // at another commit than recorded
inline const std::string Uninitialized = "uninitialized";
inline const std::string Conflict = "conflict";
}  // namespace submodule_status

// One submodule.
struct Submodule {
  std::string Path;
  std::string SHA;     // the commit the submodule is at
  std::string Status;  // one of submodule_status
};

// One configuration value with its origin.
struct GitConfigEntry {
  std::string Origin;  // the file it comes from
  std::string Key;
  std::string Value;

  friend bool operator==(const GitConfigEntry&, const GitConfigEntry&) = default;
};

// The identity commits are made with.
struct GitIdentity {
  std::string Name;   // user name for commits
  std::string Email;  // user e-mail for commits

  friend bool operator==(const GitIdentity&, const GitIdentity&) = default;
};

// Values of CommitSigning::Format.
namespace signing_format {
inline const std::string OpenPGP = "openpgp";  // the default
inline const std::string SSH = "ssh";
}  // namespace signing_format

// The signing key as it is stored: an SSH key names a file (or holds the key
// itself) and is taken literally, since blanks belong to a file name; an
// OpenPGP key ID is trimmed. A key of blanks alone is no key.
std::string signingKeyAsTyped(std::string_view format, std::string_view key);

// Commit signing configuration.
struct CommitSigning {
  std::string Format;  // one of signing_format
  std::string Key;     // signing key
  bool Sign = false;   // sign commits by default

  friend bool operator==(const CommitSigning&, const CommitSigning&) = default;
};

// Sparse checkout configuration.
struct SparseCheckout {
  bool Enabled = false;
  bool Cone = false;  // cone mode
  std::vector<std::string> Patterns;
};

// Object statistics of the repository, as Git's object count reports them in
// human-readable form.
struct RepoStats {
  int64_t Count = 0;          // loose objects
  std::string Size;           // size of loose objects, with its unit
  int64_t InPack = 0;         // objects in packs
  int64_t Packs = 0;          // pack files
  std::string SizePack;       // size of the packs, with its unit
  int64_t PrunePackable = 0;  // loose objects also present in packs
  int64_t Garbage = 0;        // garbage files
};

// What Git's integrity check printed, kept also when it failed (Err set).
struct FSCKResult {
  std::string Output;
  base::Err Err;
};

}  // namespace larkspire::model
