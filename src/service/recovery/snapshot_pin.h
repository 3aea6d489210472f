#pragma once

// Keeping commits that a work-tree snapshot needs (the commit a hard reset
// moved away from, the commits an aborted operation named) reachable under
// the snapshot's pin ref, beside the staged versions it already keeps there.

#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::service {

// Adds the commits to the pin ref of snapshot id: the ref comes to point at a
// commit whose tree is what the ref kept so far (a tree of staged versions,
// or an empty one) and whose parents are the commits kept so far and these.
// Names that are no commit are passed over; nothing to add changes nothing.
base::Err pinSnapshotCommits(const base::Context& ctx, const git::Runner& runner,
                             const std::string& id, const std::vector<std::string>& commits);

}  // namespace larkspire::service
