#pragma once

// Reading the commits around a rewrite of history, for the rewrite journal.
// The recording itself is Git::recordRewriteAfter. None of these fails: a
// revision that cannot be read is the empty string.

#include <string>
#include <string_view>

#include "base/context.h"

namespace larkspire::service {

struct repoState;

// The full object name revision (trimmed) names; empty when st is null, the
// revision is blank or looks like an option, or git cannot resolve it.
std::string rewriteRev(const base::Context& ctx, const repoState* st, std::string_view revision);

// The merge base of a and b; empty when st is null, either is empty or looks
// like an option, or git finds none.
std::string rewriteMergeBase(const base::Context& ctx, const repoState* st, std::string_view a,
                             std::string_view b);

}  // namespace larkspire::service
