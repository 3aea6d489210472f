#pragma once

// Recording a rewrite of history in the rewrite journal, and reading the
// commits around it. None of these fails: a revision that cannot be read is
// the empty string, and a record that cannot be saved is only logged.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/context.h"
#include "logging/slog.h"
#include "model/rewrite.h"

namespace larkspire::store {
class DB;
}

namespace larkspire::service {

struct repoState;

// The full object name revision (trimmed) names; empty when st is null, the
// revision is blank or looks like an option, or git cannot resolve it.
std::string rewriteRev(const base::Context& ctx, const repoState* st, std::string_view revision);

// The merge base of a and b; empty when st is null, either is empty or looks
// like an option, or git finds none.
std::string rewriteMergeBase(const base::Context& ctx, const repoState* st, std::string_view a,
                             std::string_view b);

// Whether a and b share no commit at all: git looked and found no merge base.
// False when they share one or git could not look (a revision it cannot
// read), so a failed lookup is never taken for a rewrite from the root.
bool rewriteUnrelated(const base::Context& ctx, const repoState* st, std::string_view a,
                      std::string_view b);

// Whether revision names a commit without parents; false when git cannot
// read it.
bool rewriteIsRoot(const base::Context& ctx, const repoState* st, std::string_view revision);

// The old tip of every record in the rewrite journal stays reachable through
// the ref kRewritePinPrefix + the record's id until the record is forgotten
// or pruned, so the rewrite can be compared and undone after a "git gc".
// History and branch listings never show these refs.
inline constexpr std::string_view kRewritePinPrefix = "refs/larkspire/rewrites/";

inline std::string rewritePinRef(int64_t recordID) {
  return std::string(kRewritePinPrefix) + std::to_string(recordID);
}

// Saves one record of the rewrite journal when the rewrite moved HEAD (needs
// the database, a Git folder, an old tip and an old base unless fromRoot),
// pins its old tip and unpins the records the journal no longer keeps. With
// fromRoot the rewrite started at the root commit and oldBase is empty; a
// blank newBase means the old base.
void recordRewriteAfter(store::DB* db, const logging::SLogger& logger, const base::Context& ctx,
                        const repoState* st, std::string_view kind, std::string_view oldBase,
                        std::string_view oldTip, std::string_view newBase, bool fromRoot);

// What a rebase in progress started from: the tip it replays and the commit
// it replays onto; empty when none is in progress. Read before a step that
// may finish the rebase.
struct RebaseStart {
  std::string oldTip;
  std::string onto;
};
RebaseStart readRebaseStart(const base::Context& ctx, const repoState& st);

// Journals the rebase that started as started once nothing is in progress
// any more, whichever step finished it.
void recordFinishedRebase(store::DB* db, const logging::SLogger& logger, const base::Context& ctx,
                          const repoState& st, const RebaseStart& started);

// Drops the pins of records that are gone: every ref below kRewritePinPrefix
// whose id is not in kept. Failures only leave refs for the next time.
void unpinRewritesExcept(const base::Context& ctx, const repoState& st,
                         const std::vector<model::Rewrite>& kept);

}  // namespace larkspire::service
