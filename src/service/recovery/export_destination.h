#pragma once

// The destination of every export (a commit's patch or archive, a file as a
// commit stores it, the work tree's patch, a bundle, a snapshot's file): the
// one check they all pass, and the recovery snapshot of what they replace.

#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "model/snapshot.h"

namespace larkspire::service {

class SnapshotStore;
struct repoState;

// The destination made absolute, or the refusal of an empty one, of one
// beginning with "-", or of one inside a Git folder: a folder named ".git" in
// any case, or one holding HEAD, objects and refs as git's own folder does (a
// bare repository, a linked worktree's folder), on the path as given or with
// links resolved.
base::Result<std::string> exportDestination(std::string_view op, std::string_view destination);

// Saves a recovery snapshot of what an export to dest (absolute) is about to
// replace when it is a file or link of st's work tree that holds uncommitted
// work: staged, changed or untracked. Nothing is saved for anything else; a
// snapshot that cannot be taken refuses the export. The zero Snapshot when
// nothing was saved.
base::Result<model::Snapshot> saveExportTarget(const base::Context& ctx, SnapshotStore& store,
                                               repoState& st, std::string_view repoID,
                                               std::string_view op, const std::string& dest);

}  // namespace larkspire::service
