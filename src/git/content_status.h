#pragma once

// The state of a working tree as the files' content has it, for the save
// before an action that writes over the work tree: what Git takes on trust
// (its file-system monitor's word that nothing changed, a file marked
// assume-unchanged) is looked at again.

#include <string>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"
#include "git/status.h"

namespace larkspire::git {

// ReadStatus without Git's file-system monitor, plus every file marked
// assume-unchanged whose work-tree entry differs from the index by content,
// kind or executable bit (the bit only where core.fileMode holds): such a
// file is listed as changed in the work tree, 'M', 'T' for another kind of
// entry or 'D' when it is gone. Files marked skip-worktree are left as the
// status has them. root is the top of the work tree.
base::Result<Status> ReadStatusByContent(const Runner& runner, const base::Context& ctx,
                                         const std::string& root);

}  // namespace larkspire::git
