#pragma once

// Cloning a repository into a new folder.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"
#include "git/sync.h"

namespace larkspire::git {

struct CloneOptions {
  int64_t Depth = 0;  // shallow clone of that many commits when > 0
  bool RecurseSubmodules = false;
  bool Partial = false;  // file contents fetched only when needed
  bool SingleBranch = false;
  // The branch to check out, and with SingleBranch the only one fetched;
  // blank: the remote's default.
  std::string Branch;
};

// Clones url into dest, first creating dest's missing parent folders (mode
// 0755); git runs in the parent folder and creates dest itself. A relative
// dest is taken against the current folder. When the context is cancelled
// while git runs, the destination is removed again, unless something existed
// there before. progress may be empty. An unsafe url (RefuseUnsafeURL) is
// refused before anything is made.
base::Err Clone(const Runner& runner, const base::Context& ctx, std::string_view url,
                std::string_view dest, ProgressFunc progress, const CloneOptions& opts);

// The argument list of Clone.
std::vector<std::string> cloneArgs(std::string_view url, std::string_view dest,
                                   const CloneOptions& opts);

}  // namespace larkspire::git
