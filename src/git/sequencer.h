#pragma once

// Driving the operation in progress (continue, skip, abort) and a bisect.
// The command depends on the kind of operation that ReadOperation finds;
// where nothing fits, the operation is refused before git runs.

#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

// Goes on with the rebase, patch series, merge, cherry-pick or revert in
// progress, after its conflicts were resolved. Never waits for an editor.
base::Err ContinueOperation(const Runner& runner, const base::Context& ctx);

// Skips the current step of the rebase, patch series, cherry-pick or revert
// in progress.
base::Err SkipOperation(const Runner& runner, const base::Context& ctx);

// Abandons the operation in progress (a bisect is reset).
base::Err AbortOperation(const Runner& runner, const base::Context& ctx);

// Starts a bisect, with badRevision as the bad commit unless it is blank.
base::Err StartBisect(const Runner& runner, const base::Context& ctx, std::string_view badRevision);

// Marks the commit at HEAD "good", "bad" or "skip" in the bisect in progress.
base::Err BisectMark(const Runner& runner, const base::Context& ctx, std::string_view mark);

// Marks revision "good", "bad" or "skip" in the bisect in progress.
base::Err BisectMarkRev(const Runner& runner, const base::Context& ctx, std::string_view revision,
                        std::string_view mark);

}  // namespace larkspire::git
