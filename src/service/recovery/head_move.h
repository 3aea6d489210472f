#pragma once

// The move of HEAD a reset to another commit made, kept in its work-tree
// snapshot as "head.json", and putting HEAD back before the rest of the
// snapshot: the saved index and files only fit the commit they were taken on.

#include <optional>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::service {

inline constexpr const char* kHeadMoveName = "head.json";

// Where HEAD stands: the branch it names (empty when detached) and its commit
// (empty on an unborn branch).
struct headPosition {
  std::string ref;
  std::string commit;
};

headPosition readHeadPosition(const base::Context& ctx, const git::Runner& runner);

// A move of HEAD on the branch ref (empty: detached) from one commit to
// another. An abort may also leave the branch HEAD named before (fromRef;
// none: the same as ref), as a rebase's abort goes from a detached HEAD back
// to its branch. A reset that kept the work tree (mixed) moved the branch
// only (branchOnly): putting it back moves the branch alone too.
struct headMove {
  std::string ref;
  std::string from;
  std::string to;
  std::optional<std::string> fromRef;
  bool branchOnly = false;

  const std::string& refBefore() const { return fromRef ? *fromRef : ref; }
};

// Writes the move from before to where HEAD stands now into the snapshot
// folder, when HEAD moved to another commit or another branch; nothing
// otherwise. branchOnly: the action left the index and work tree to the
// snapshot (a mixed reset), so the move back leaves them alone.
base::Err recordHeadMove(const base::Context& ctx, const git::Runner& runner,
                         const std::string& folder, const headPosition& before,
                         bool branchOnly = false);

// The recorded move; none when "head.json" is missing.
base::Result<std::optional<headMove>> readHeadMove(const std::string& folder);

// Whether HEAD must still be moved back: false when it is back already (an
// interrupted restore got that far). Refused when HEAD left the commit the
// move took it to, or names another branch.
base::Result<bool> headMoveDue(const base::Context& ctx, const git::Runner& runner,
                               const headMove& move);

// The state (as worktreeEntryState gives it) of rel as a checkout of commit
// writes it: "absent" when commit does not hold it.
base::Result<std::string> committedState(const base::Context& ctx, const git::Runner& runner,
                                         const std::string& commit, const std::string& rel);

// Puts HEAD back at move.from (on the branch it named then) as a checkout
// would: the files that differ
// between the two commits are written, the index takes move.from's entries
// for them, and changes made since in other files stay. Refused, with nothing
// changed, when such a change stands in the way. index, when given, names an
// index file to do it in alone, leaving HEAD and the work tree as they are:
// the index the restore will work on, to check the rest of it against. A
// branchOnly move puts back the branch alone, as "reset --soft" would.
base::Err moveHeadBack(const base::Context& ctx, const git::Runner& runner, const headMove& move,
                       const std::string& index = {});

}  // namespace larkspire::service
