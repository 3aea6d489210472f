#pragma once

// Creating, applying, dropping and storing stash entries. Each operation
// checks its arguments and runs one fixed git command; git's failures come
// back unchanged.

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

// What CreateStash stashes.
struct CreateStashOptions {
  bool IncludeUntracked = false;  // untracked files too
  bool StagedOnly = false;        // only the index
};

// Stashes the changes of the work tree and the index, as opts narrows or
// widens them, and only the given paths (taken literally) when there are
// any. A blank message leaves git's own.
base::Err CreateStash(const Runner& runner, const base::Context& ctx, std::string_view message,
                      const CreateStashOptions& opts, const std::vector<std::string>& paths);

// How ApplyStash applies an entry.
struct ApplyStashOptions {
  bool Pop = false;           // remove the entry afterwards
  bool RestoreIndex = false;  // bring back what was staged as staged
};

// Applies the stash entry ref.
base::Err ApplyStash(const Runner& runner, const base::Context& ctx, std::string_view ref,
                     const ApplyStashOptions& opts);

// Creates the branch at the commit the entry ref was made on, applies the
// entry there and drops it.
base::Err StashBranch(const Runner& runner, const base::Context& ctx, std::string_view branch,
                      std::string_view ref);

base::Err DropStash(const Runner& runner, const base::Context& ctx, std::string_view ref);

// The object name of the entry ref.
base::Result<std::string> StashOID(const Runner& runner, const base::Context& ctx,
                                   std::string_view ref);

// Records the stash commit oid as the newest entry; a blank message leaves
// git's own.
base::Err StoreStash(const Runner& runner, const base::Context& ctx, std::string_view message,
                     std::string_view oid);

// Makes a stash commit of the current changes without recording it or
// touching the work tree; empty when there was nothing to stash.
base::Result<std::string> CreateStashCommit(const Runner& runner, const base::Context& ctx,
                                            std::string_view message);

}  // namespace larkspire::git
