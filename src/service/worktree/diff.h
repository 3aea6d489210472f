#pragma once

// Conversions of the git layer's diff records into the data model's, shared by
// every operation that shows a diff (file diffs, commit details, stashes).

#include "git/diff.h"
#include "model/diff.h"

namespace larkspire::service {

// Copies the file facts and every hunk and line. Truncated and Fingerprint
// stay empty; the similarity score, the deleted-file flag and the
// no-newline marks are not carried over.
model::Diff toModelDiff(const git::Diff& d);
// The same, taking the texts over instead of copying them.
model::Diff toModelDiff(git::Diff&& d);

}  // namespace larkspire::service
