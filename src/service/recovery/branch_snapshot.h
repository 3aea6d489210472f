#pragma once

// The snapshot before a forced branch delete: the branch's tip, pinned by a
// backup ref in the repository, and recreating the branch from it.

#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "model/snapshot.h"
#include "service/recovery/snapshot_meta.h"
#include "service/recovery/snapshot_store.h"

namespace larkspire::service {

// Deletes the local branch name even when it is not merged, after pinning its
// tip under "refs/larkspire/backup/<id>" and recording a snapshot of kind
// "ref" (action "branch-delete", Path the name, Data the tip). What git drops
// with the branch, its settings and its reflog (branch_keep.h), is kept as a
// tree under the snapshot's pin ref, named by Expected (empty when there was
// nothing). The caller holds the repository's write lock. A delete that fails
// removes the snapshot and its refs again: nothing was lost. A branch that
// does not exist is left for git to refuse, with nothing saved. Failures of
// the delete carry op.
base::Result<model::Snapshot> forceDeleteBranchWithSnapshot(const base::Context& ctx,
                                                            SnapshotStore& store, repoState& st,
                                                            std::string_view repoID,
                                                            std::string_view name, const char* op);

// Recreates the deleted branch at its saved tip with its saved settings and
// reflog (byte for byte, git writing no entry of its own), and drops the
// pins. Refused, changing nothing, while a branch of that name exists, while
// other settings name it, and where refs are no longer kept in files. A
// failure once the branch is made (another command holding the branch's
// lock) takes it away again.
base::Err restoreDeletedBranch(const base::Context& ctx, const repoState& st,
                               const snapshotMeta& meta);

}  // namespace larkspire::service
