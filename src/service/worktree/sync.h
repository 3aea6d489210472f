#pragma once

// Pieces of fetch, pull and push that need no service state: which names
// may reach git, and the upstream a push with "set upstream" records.

#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::service {

// A branch name that must not be handed to git: one git would read as an
// option ("-" first), or one that would change the meaning of a refspec it is
// placed in (":" separates source from destination and deletes with an empty
// source; a leading "+" forces the update).
bool unsafeBranchName(std::string_view branch);

// Records what "push -u" records for a pushed branch: branch.<b>.remote and
// branch.<b>.merge = refs/heads/<b>. Needed because the push names the
// approved commit rather than the branch, and git sets an upstream only for
// a branch it was given by name.
base::Err setPushUpstream(const git::Runner& runner, const base::Context& ctx,
                          std::string_view remote, std::string_view branch);

}  // namespace larkspire::service
