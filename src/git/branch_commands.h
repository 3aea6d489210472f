#pragma once

// Moving between and managing local branches. Each operation checks its
// arguments and runs one fixed git command; git's failures come back
// unchanged.

#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

// Switches to the branch name (as given).
base::Err SwitchBranch(const Runner& runner, const base::Context& ctx, std::string_view name);

// Detaches HEAD at revision (trimmed; required).
base::Err CheckoutDetached(const Runner& runner, const base::Context& ctx,
                           std::string_view revision);

// Creates the branch name (as given) and switches to it, starting at
// startPoint (as given) unless that is blank, else at HEAD.
base::Err CreateBranch(const Runner& runner, const base::Context& ctx, std::string_view name,
                       std::string_view startPoint);

// Deletes the branch name (as given); unless forced git refuses a branch
// that is not merged.
base::Err DeleteBranch(const Runner& runner, const base::Context& ctx, std::string_view name,
                       bool force);

// Renames the branch oldName to newName (both trimmed; both required).
base::Err RenameBranch(const Runner& runner, const base::Context& ctx, std::string_view oldName,
                       std::string_view newName);

}  // namespace larkspire::git
