#pragma once

// The snapshot before a mixed reset: the index the reset replaces, kept as a
// work-tree snapshot (kind "abort") without copies, whose index patch gives
// that index back once applied to the one the reset leaves, and the move of
// the branch the reset made.

#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "model/snapshot.h"
#include "service/recovery/snapshot_store.h"

namespace larkspire::service {

// Saves the index before a mixed reset to target, taken by the caller under
// the repository's write lock. Only when the reset would lose a staged
// version the work tree does not hold (a staged change changed again or
// deleted in the work tree, a staged deletion of a path that exists again);
// otherwise the zero Snapshot and no folder. The index patch is the index
// against target's tree, so it applies to exactly what the reset makes of
// the index. The caller records the branch's move in the folder once the
// reset has run, so that the restore puts the branch back first.
base::Result<SnapshotStore::WorktreeSnapshot> snapshotIndexBeforeReset(const base::Context& ctx,
                                                                       SnapshotStore& store,
                                                                       repoState& st,
                                                                       std::string_view repoID,
                                                                       std::string_view target);

}  // namespace larkspire::service
