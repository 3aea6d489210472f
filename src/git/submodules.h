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

// Parses the output of `git submodule status --recursive`.
std::vector<Submodule> ParseSubmodules(std::string_view out);

}  // namespace larkspire::git
