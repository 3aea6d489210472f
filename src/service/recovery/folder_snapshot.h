#pragma once

// Work-tree snapshots of a checkout that an action deletes whole: a linked
// worktree, or the checkout of a submodule. Both are taken with
// snapshotWorktreeMode; neither records the after-state of its files. The
// action leaves no folder behind, so a restore first needs the checkout
// made again (added, or initialised), whose fresh files the saved copies
// then replace.

#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "git/discover.h"
#include "git/runner.h"
#include "model/snapshot.h"
#include "service/recovery/snapshot_store.h"

namespace larkspire::service {

struct repoState;

// The repository whose work tree has its top at folder (an absolute path,
// links resolved); nothing when folder is missing, a plain folder, or a
// folder inside some other work tree. runner carries the executable.
base::Result<std::optional<git::Repo>> ownCheckout(const base::Context& ctx,
                                                   const git::Runner& runner,
                                                   const std::string& folder);

// Saves every staged, changed, untracked or conflicted file of the linked
// worktree wt as a snapshot of the repository repoID, where the user removes
// it, so that its recovery list shows it. The snapshot records wt.Root as the
// folder a restore writes to: adding the worktree there again lets the saved
// files and staged changes come back. base is the runner of a repository of
// the same Git folder. The zero Snapshot when there is nothing to save.
base::Result<model::Snapshot> snapshotLinkedWorktree(const base::Context& ctx, SnapshotStore& store,
                                                     const git::Runner& base,
                                                     std::string_view repoID, const git::Repo& wt);

// Restores the work-tree snapshot folder of a removed linked worktree into
// that worktree, added again at root as a worktree of owner's repository.
base::Err restoreLinkedWorktree(const base::Context& ctx, const repoState& owner,
                                const std::string& root, const std::string& folder);

// Saves the files changed or added in sub, the checkout of a submodule of
// the repository st (opened as repoID) at the clean relative path rel, and in
// the checkouts of its own submodules, as a snapshot of st under rel.
// What the submodule's index alone holds is not saved. The zero Snapshot
// when there is nothing to save; a failure naming them when some of those
// paths cannot be kept (a FIFO, a socket), and then nothing is saved.
base::Result<model::Snapshot> snapshotSubmoduleFiles(const base::Context& ctx, SnapshotStore& store,
                                                     repoState& st, std::string_view repoID,
                                                     const git::Repo& sub, const std::string& rel);

// The refusal of the deleting action op when its snapshot failed with cause:
// cancelled when ctx ended, else a snapshot failure that says nothing was
// removed.
base::Err refuseUnsavedRemoval(const base::Context& ctx, std::string_view op, base::Err cause);

}  // namespace larkspire::service
