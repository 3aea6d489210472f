#pragma once

// Work-tree snapshots (kind "abort"): a folder "<id>.abort" in the snapshot
// folder holding copies of the saved work-tree entries under "files/", the
// staged diff of the saved paths as "index.patch", and, once the action ran,
// the state each saved entry was left in as "expected.json". Taking one is
// Git::snapshotWorktreeMode; these are the steps of reading one back.

#include <map>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::service {

inline constexpr const char* kIndexPatchName = "index.patch";
inline constexpr const char* kExpectedStatesName = "expected.json";

// The recorded states, relative path → state; none when "expected.json" is
// missing. A file that cannot be read or decoded is an error.
base::Result<std::map<std::string, std::string>> readAbortSnapshotStates(const std::string& folder);

// Puts a work-tree snapshot back into the work tree at root: refuses (before
// changing anything) when a recorded entry changed since the action, copies
// every saved entry over what is there (never writing through a link, never
// outside root), then replays the index patch when it still applies. Files
// the action created are left alone; nothing is deleted.
base::Err restoreAbortTree(const base::Context& ctx, const git::Runner& runner,
                           const std::string& root, const std::string& folder);

}  // namespace larkspire::service
