#pragma once

// A digest of the exact state of a repository's uncommitted changes: what a
// prompt or a preview built from them would show. Any change to a diff, to the
// set of changed paths, to the size or modification time of a changed file,
// to the branch or to the head gives another digest.

#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

// The SHA-256 digest, as 64 lower-case hexadecimal digits, of: the raw diff
// (git diff --raw -z), a NUL, the patch diff, each of the staged side when
// staged is set, else of the work tree; then, when the status can be read, the
// branch, head and detached flag and, for each status entry, its path and two
// status letters, with its size and modification time in nanoseconds when the
// entry can be looked at below root. Entries are looked at with lstat inside
// root only: no link is followed and nothing is opened. A failure of either
// diff is returned as it comes; an unreadable status is left out.
base::Result<std::string> DiffFingerprint(const base::Context& ctx, const Runner& runner,
                                          const std::string& root, bool staged);

}  // namespace larkspire::git
