#pragma once

// The git commands that record and combine work: commit, undo the last
// commit, list branches with their distance to their upstream, count commits,
// and merge, rebase, cherry-pick and revert.
//
// A failed command returns the runner's CommandError unchanged; an argument
// check returns a plain error with a fixed text and runs nothing. A revision or
// branch that begins with "-" is refused and every revision follows
// "--end-of-options", so no value can turn into an option of git (a rebase
// "--exec=…" would run a command). A merge, rebase, cherry-pick or revert that
// stops in conflicts is left in progress as git leaves it. Nothing here locks:
// the caller holds the repository's write lock around every change.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/time.h"
#include "git/runner.h"

namespace larkspire::git {

// How to commit.
struct CommitOptions {
  bool Amend = false;       // replace the last commit
  bool Signoff = false;     // add a sign-off trailer
  bool AllowEmpty = false;  // allow a commit without changes
  bool NoVerify = false;    // skip the commit hooks
  bool Sign = false;        // sign the commit
  std::string SigningKey;   // blank: git's default key
};

// The commit just made.
struct CommitResult {
  std::string Hash;     // full object name of the new HEAD
  std::string Short;    // its abbreviation as git prints it
  std::string Message;  // its message as git stored it (after hooks and clean-up)

  friend bool operator==(const CommitResult&, const CommitResult&) = default;
};

// One local or remote-tracking branch.
struct BranchInfo {
  std::string Name;      // short name ("main", "origin/main")
  std::string Hash;      // object name of the branch's commit
  std::string Upstream;  // short name of the upstream; empty when none
  bool Current = false;  // HEAD is this branch
  bool Remote = false;   // a remote-tracking branch
  base::Time Time;       // committer date, local zone; zero when missing or not positive
  std::string LastSubject;
  int64_t Ahead = 0;   // commits the upstream lacks; 0 without upstream
  int64_t Behind = 0;  // upstream commits the branch lacks; 0 without upstream

  friend bool operator==(const BranchInfo&, const BranchInfo&) = default;
};

// Commits the index with message, read from standard input, and returns the
// new HEAD. Only surrounding blank lines and trailing white space are cleaned
// up: lines beginning with "#" ("#42 fix crash") are part of the message,
// which never passes an editor. The new HEAD is read with one command.
base::Result<CommitResult> Commit(const Runner& runner, const base::Context& ctx,
                                  std::string_view message, const CommitOptions& opts);

// Undoes the last commit and keeps its changes staged. On the first commit of
// a branch the branch becomes unborn again, with the index and the work tree
// keeping the commit's content.
base::Err UndoLastCommit(const Runner& runner, const base::Context& ctx);

// The short names of the local and remote-tracking branches that contain
// commit, in git's order, without remotes' symbolic HEADs.
base::Result<std::vector<std::string>> BranchesContaining(const Runner& runner,
                                                          const base::Context& ctx,
                                                          std::string_view commit);

// The local and remote-tracking branches with their distance to their
// upstream: the current branch first, then local before remote-tracking
// branches, then by name. A distance that cannot be computed stays 0.
base::Result<std::vector<BranchInfo>> Branches(const Runner& runner, const base::Context& ctx);

// The branches of Branches in the same order with their names, commits and
// current flag only (no upstream, date, subject or distance): one Git
// command that reads no commit, however many branches there are.
base::Result<std::vector<BranchInfo>> BranchRefs(const Runner& runner, const base::Context& ctx);

// Merges branch into the current branch with the default message.
base::Err Merge(const Runner& runner, const base::Context& ctx, std::string_view branch);

// How MergeInto merges.
struct MergeOptions {
  bool NoFF = false;    // always make a merge commit
  bool Squash = false;  // squash without a commit; NoFF is then moot
};

// Merges branch (trimmed): squashed when Squash, else with a merge commit
// when NoFF, else fast-forwarding when possible.
base::Err MergeInto(const Runner& runner, const base::Context& ctx, std::string_view branch,
                    const MergeOptions& opts);

// Rebases the current branch onto upstream (trimmed).
base::Err Rebase(const Runner& runner, const base::Context& ctx, std::string_view upstream);

// Applies the change of commit (trimmed) as a new commit.
base::Err CherryPick(const Runner& runner, const base::Context& ctx, std::string_view commit);

// Cherry-picks commits in the order given, in one run.
base::Err CherryPickMany(const Runner& runner, const base::Context& ctx,
                         const std::vector<std::string>& commits);

// Commits the inverse of commit (trimmed) with the default message.
base::Err Revert(const Runner& runner, const base::Context& ctx, std::string_view commit);

// Reverts commits in the order given, in one run.
base::Err RevertMany(const Runner& runner, const base::Context& ctx,
                     const std::vector<std::string>& commits);

// Reverts the merge commit (trimmed) against its parent number parent (1 or
// greater).
base::Err RevertMerge(const Runner& runner, const base::Context& ctx, std::string_view commit,
                      int64_t parent);

// The number of commits reachable from revision.
base::Result<int64_t> CommitCount(const Runner& runner, const base::Context& ctx,
                                  std::string_view revision);

// How far the current branch is from its upstream, as (ahead, behind): one
// rev-list, without the work-tree scan of a status. Fails where a status
// shows no distance: a detached or unborn HEAD, no upstream, or one that is
// gone.
base::Result<std::pair<int64_t, int64_t>> UpstreamDistance(const Runner& runner,
                                                           const base::Context& ctx);

// ---- Parsers, exposed for tests ---------------------------------------------

// The for-each-ref output of Branches as records, in git's order, without the
// upstream distance. Never fails: short or unfamiliar lines are skipped.
std::vector<BranchInfo> parseBranches(std::string_view out);

// The (behind, ahead) pair of "rev-list --left-right --count upstream...branch";
// {0, 0} unless the output is exactly two words.
std::pair<int64_t, int64_t> parseLeftRight(std::string_view out);

// The integer at the start of text after trimming: an optional sign and
// decimal digits; what follows the digits is ignored. Fails without digits or
// when the number does not fit into 64 bits.
base::Result<int64_t> parseLeadingInt64(std::string_view text);

}  // namespace larkspire::git
