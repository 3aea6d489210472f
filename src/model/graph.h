#pragma once

// The text graph drawn to the left of each commit of a history list: one
// glyph per lane, where a lane is a line of descent waiting for a commit
// further down the list.
//
// The computation is pure and keeps nothing between calls: every call starts
// with no lanes at its first commit, so a page annotated alone gets lanes
// computed from that page alone.

#include <string>
#include <vector>

#include "model/history.h"

namespace larkspire::model {

// Glyphs of a graph row; a row joins one glyph per lane with single spaces.
namespace graph_glyph {
inline constexpr char Commit = '*';  // the current commit sits on this lane
inline constexpr char Pass = '|';    // the lane passes by this row
inline constexpr char Free = ' ';    // a free lane
}  // namespace graph_glyph

// The glyph rows of a list of commits in display order (newest first), one
// row per hash. parents holds one list per hash, first parent first; when it
// is not exactly as long as hashes, every commit counts as having no parents.
std::vector<std::string> GraphGlyphs(const std::vector<std::string>& hashes,
                                     const std::vector<std::vector<std::string>>& parents);

// Sets Graph of every commit from the commits' Hash and Parents, in place.
void AnnotateCommitGraph(std::vector<CommitInfo>& commits);

}  // namespace larkspire::model
