#pragma once

// Helpers of the branch operations of the Git service.

#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "git/runner.h"

namespace larkspire::service {

// A remote-tracking branch and the local branch that matches it.
struct RemoteBranchTarget {
  std::string Remote;  // remote-tracking name ("origin/feature")
  std::string Local;   // local name ("feature")

  friend bool operator==(const RemoteBranchTarget&, const RemoteBranchTarget&) = default;
};

// The remote-tracking branch name names and its local counterpart; a remote's
// default-branch pointer ("origin/HEAD") is followed to the branch it points
// at. Nothing when name is no remote-tracking branch.
std::optional<RemoteBranchTarget> remoteBranchTarget(const base::Context& ctx,
                                                     const git::Runner& runner,
                                                     std::string_view name);

}  // namespace larkspire::service
