#pragma once

// Turns a failed Git command into a coded error, from the untranslated text
// Git printed.

#include <string_view>

#include "base/context.h"
#include "base/error.h"

namespace larkspire::service {

struct repoState;

// Null for null; otherwise an apperr::Error {code, op, no message, err}. A
// push the remote itself refused (code git_rejected) wraps err in an
// apperr::RemoteRefusal with the remote's own lines, which tells it from a
// non-fast-forward. Local changes in the way of a command that named their
// files (code git_dirty) wrap err in an apperr::OverwriteRefusal with those
// paths.
base::Err classify(const base::Context& ctx, std::string_view op, const base::Err& err);

// As classify, but git_conflict whenever the repository has conflicted files
// (for commands that can stop half-way with conflicts).
base::Err classifyWithStatus(const base::Context& ctx, repoState& st, std::string_view op,
                             const base::Err& err);

// The branch has no commits yet (git's standard error says so).
bool isEmptyHistory(const base::Err& err);

}  // namespace larkspire::service
