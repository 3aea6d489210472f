#pragma once

// The submodules of a repository, nested ones included, with the state of
// each as `git submodule status` reports it. The parser never fails; lines it
// cannot read are skipped.

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

// The states of a submodule.
namespace submodule_status {
inline const std::string Current = "current";              // at the recorded commit
inline const std::string Modified = "modified";            // at another commit
inline const std::string Uninitialized = "uninitialized";  // not checked out
inline const std::string Conflict = "conflict";            // unmerged gitlink
}  // namespace submodule_status

// One submodule, as Submodules reads it.
struct Submodule {
  std::string Path;  // in the work tree of the top repository
  std::string SHA;   // the commit at its HEAD, or the recorded one when not checked out
  std::string Status;

  friend bool operator==(const Submodule&, const Submodule&) = default;
};

// Every submodule, recursively, in git's order.
base::Result<std::vector<Submodule>> Submodules(const Runner& runner, const base::Context& ctx);

// Every submodule command runs with the ext:: transport off, whatever the
// user's configuration says: it would run a command named by the URL. The
// setting reaches nested submodules, which git works on in child processes.

// Adds url as a submodule at path (a cleaned, repository-relative path),
// tracking branch when it is not blank. url is refused when unsafe
// (RefuseUnsafeURL), path and branch when option-like.
base::Err AddSubmodule(const Runner& runner, const base::Context& ctx, std::string_view url,
                       std::string_view path, std::string_view branch);

// Deinitialises the submodule at path (forced), then removes it from the
// index and the work tree; a failed deinit stops before anything is removed.
base::Err RemoveSubmodule(const Runner& runner, const base::Context& ctx, std::string_view path);

// Copies the URLs of .gitmodules into the configuration, recursively.
base::Err SyncSubmodules(const Runner& runner, const base::Context& ctx);

// Initialises and updates the submodule at path, or every one for a blank
// path, recursively; with remote to the tip of their remote branch (merged
// into the checked-out one with merge). The URLs written into the
// configurations keep no credentials (StripConfiguredCredentialsWithSubmodules).
base::Err UpdateSubmodules(const Runner& runner, const base::Context& ctx, std::string_view path,
                           bool remote, bool merge);

// Refuses the first unsafe URL (RefuseUnsafeURL) that the work tree's
// .gitmodules or the repository's configuration gives a submodule: what sync
// and update would hand to git's transports.
base::Err RefuseUnsafeSubmoduleURLs(const Runner& runner, const base::Context& ctx);

// Parses the output of `git submodule status --recursive`.
std::vector<Submodule> ParseSubmodules(std::string_view out);

}  // namespace larkspire::git
