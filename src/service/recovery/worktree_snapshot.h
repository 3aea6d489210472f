#pragma once

// Work-tree snapshots (kind "abort"): a folder "<id>.abort" in the snapshot
// folder holding copies of the saved work-tree entries under "files/", the
// staged diff of the saved paths as "index.patch", the stages of conflicted
// paths as "conflicts.json" (conflict_stages.h), the folders that held
// nothing as "folders.json", the folders on the way to what is saved as
// "leading.json", and, once the action ran,
// the state each saved entry was left in as "expected.json" and, after a hard
// reset to another commit, the move of HEAD as "head.json" (head_move.h).
// Taking one is Git::snapshotWorktreeMode; these are the steps of reading one
// back.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::service {

inline constexpr const char* kIndexPatchName = "index.patch";
inline constexpr const char* kExpectedStatesName = "expected.json";
// The saved paths that did not exist in the work tree when the snapshot was
// taken (a deletion, a staged rename's source): a restore removes what the
// action put there, as long as it is still what the action left.
inline constexpr const char* kAbsentPathsName = "absent.json";
// The saved paths that were only announced to the index ("git add -N"): the
// staged diff cannot carry that mark, so a restore announces them again.
inline constexpr const char* kIntentPathsName = "intent.json";

// The saved folders that held nothing, each with its permission bits: a
// folder holds no file to copy, so a restore makes them again from this list.
inline constexpr const char* kEmptyFoldersName = "folders.json";

// The folders on the way to every saved entry and empty folder, each with its
// permission bits: a restore that has to make one again makes it as it was
// (a private folder stays private, a shared one keeps its group bits).
// Snapshots taken before it was kept have none: their restore makes missing
// folders 0755.
inline constexpr const char* kLeadingFoldersName = "leading.json";

// The paths recorded as absent before the action; none when "absent.json"
// is missing.
base::Result<std::vector<std::string>> readAbortSnapshotAbsent(const std::string& folder);

// The saved empty folders, relative path → permission bits; none when
// "folders.json" is missing (as in snapshots taken before it was kept).
base::Result<std::map<std::string, mode_t>> readAbortSnapshotFolders(const std::string& folder);

// Takes rel out of a work-tree snapshot before its states are recorded (an
// action that left the path alone): its saved copy and its absent mark go,
// so a restore leaves the path as it is. True when a copy was removed.
bool forgetAbortSnapshotPath(const std::string& folder, const std::string& rel);

// The recorded states, relative path → state; none when "expected.json" is
// missing. A file that cannot be read or decoded is an error.
base::Result<std::map<std::string, std::string>> readAbortSnapshotStates(const std::string& folder);

// Puts a work-tree snapshot back into the work tree at root. Before changing
// anything it refuses a saved path that is not a plain work-tree path (one
// that leaves the tree or enters a Git folder), a recorded entry that is
// neither as the action left it, absent, nor already the saved copy, a HEAD
// that left the commit a recorded move took it to, and an index part that
// no longer fits: an index patch whose file sections neither apply nor are in
// the index already, or a conflicted path staged since. Both are checked
// against the index HEAD's move back will leave. Then it puts HEAD back (as a
// checkout: the files the two commits differ in are written), copies every
// saved entry that is not there yet over what is there (never writing
// through a link, never outside root), removes what the action or the move
// put where nothing was, and applies what the index still lacks, conflict
// stages last. A restore that was interrupted can so be run again. Other
// files the action created are left alone.
base::Err restoreAbortTree(const base::Context& ctx, const git::Runner& runner,
                           const std::string& root, const std::string& folder);

// After the restore of a hard reset that never finished (killed while git
// wrote the work tree, so no states were recorded): every tracked file the
// snapshot holds no copy of was clean before the reset, so one that differs
// from the restored index now is what git left half-written, and is written
// again from the index.
base::Err rewriteUnfinishedReset(const base::Context& ctx, const git::Runner& runner,
                                 const std::string& folder);

}  // namespace larkspire::service
