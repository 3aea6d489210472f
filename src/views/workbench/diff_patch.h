#pragma once

// A loaded diff written back as unified patch text, for the clipboard.

#include <string>

#include "model/diff.h"

namespace larkspire::views {

// The two file lines and every hunk with its lines, each ended by one line
// feed: no "diff --git", index, mode or rename lines, and no marker for a
// missing newline at the end (the record does not keep it).
std::string formatUnifiedDiff(const model::Diff& diff);

}  // namespace larkspire::views
