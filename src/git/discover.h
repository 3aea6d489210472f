#pragma once

// Resolves a file or folder to the repository that holds it.

#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

// A repository as discovery found it.
struct Repo {
  std::string Root;       // top folder of the work tree; the Git folder when bare
  std::string GitDir;     // absolute Git folder (a linked worktree's private one)
  std::string CommonDir;  // absolute common Git folder
  std::string Name;       // last element of Root
  std::string Branch;     // empty when HEAD is detached
  std::string Head;       // empty when there is no commit
  bool Bare = false;
  bool Shallow = false;
  bool Worktree = false;  // a linked worktree
  bool Unborn = false;    // HEAD names no commit yet
  // core.fsmonitor is boolean true: Git's own monitor, never a command.
  bool BuiltinFsmonitor = false;
};

// No folder from the one opened up to the root is a repository. Compared by
// identity: the service opens such a folder as a plain folder.
inline const base::Err NotARepository = base::New("not a git repository");

// Git refuses a repository owned by another user until it is marked safe
// (safe.directory). Never a plain folder, never a reason to look further up.
class UntrustedRepository final : public base::Failure {
 public:
  UntrustedRepository(std::string folder, base::Err cause)
      : folder_(std::move(folder)), cause_(std::move(cause)) {}
  std::string what() const override {
    return "git refuses the repository at " + folder_ +
           ": it is owned by another user (dubious ownership; trust it with safe.directory)";
  }
  base::Err unwrap() const override { return cause_; }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  base::Err cause_;
};

// Finds the repository that holds path (a file or a folder), walking up from
// its folder. runner carries the executable; its Dir, GitDir and WorkTree are
// not used. Fails with NotARepository, an UntrustedRepository, git's own
// CommandError when git finds a repository it cannot read (a malformed
// configuration), a file-system error, or the context's error.
base::Result<Repo> Discover(const Runner& runner, const base::Context& ctx, std::string_view path);

// Describes the repository whose top folder or Git folder is folder, or fails
// with NotARepository.
base::Result<Repo> discoverAt(const Runner& runner, const base::Context& ctx,
                              const std::string& folder);

}  // namespace larkspire::git
