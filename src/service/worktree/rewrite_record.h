#pragma once

// Recording a rewrite of history in the rewrite journal, and reading the
// commits around it. None of these fails: a revision that cannot be read is
// the empty string, and a record that cannot be saved is only logged.

#include <string>
#include <string_view>

#include "base/context.h"
#include "logging/slog.h"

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

// Saves one record of the rewrite journal when the rewrite moved HEAD (needs
// the database, a Git folder, an old base and an old tip); a blank newBase
// means the old base.
void recordRewriteAfter(store::DB* db, const logging::SLogger& logger, const base::Context& ctx,
                        const repoState* st, std::string_view kind, std::string_view oldBase,
                        std::string_view oldTip, std::string_view newBase);

}  // namespace larkspire::service
