#pragma once

// The text graph drawn to the left of each commit of a history list: one
// glyph per lane, where a lane is a line of descent waiting for a commit
// further down the list.
//
// A LaneLayout keeps the lanes between rows, so a long history can be laid
// out page by page and the pages join into exactly the rows of one long
// list. GraphGlyphs and AnnotateCommitGraph lay out one list from no lanes.
//
// The layout stays close to what git draws for the same commits: a new lane
// takes the leftmost free column, and a commit whose first parent another lane
// already waits for ends its own lane there (the two lines join) instead of
// keeping a second lane open for the same parent. Rows are as wide as their
// rightmost occupied lane.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/history.h"

namespace larkspire::model {

// Glyphs of a graph row; a row joins one glyph per lane with single spaces.
namespace graph_glyph {
inline constexpr char Commit = '*';  // the current commit sits on this lane
inline constexpr char Pass = '|';    // the lane passes by this row
inline constexpr char Free = ' ';    // a free lane
}  // namespace graph_glyph

// The lanes between two rows of a list in display order (children before
// their parents).
class LaneLayout {
 public:
  // Lays out the next commit of the list and returns its row. parents come
  // first parent first. An empty hash is waited for by no lane.
  std::string Next(std::string_view hash, std::span<const std::string> parents);

  // The lanes the next commit meets, left to right, each holding the object
  // name it waits for; an empty one is free. The rightmost is never free.
  const std::vector<std::string>& Lanes() const { return lanes_; }

  friend bool operator==(const LaneLayout&, const LaneLayout&) = default;

 private:
  std::vector<std::string> lanes_;
};

// The glyph rows of a list of commits in display order (newest first), one
// row per hash, laid out from no lanes. parents holds one list per hash,
// first parent first; when it is not exactly as long as hashes, every commit
// counts as having no parents.
std::vector<std::string> GraphGlyphs(const std::vector<std::string>& hashes,
                                     const std::vector<std::vector<std::string>>& parents);

// Sets Graph of every commit from the commits' Hash and Parents, in place,
// laid out from no lanes.
void AnnotateCommitGraph(std::vector<CommitInfo>& commits);

// Sets Graph of every commit, continuing layout; afterwards layout holds the
// lanes after the last commit.
void AnnotateCommitGraph(std::vector<CommitInfo>& commits, LaneLayout& layout);

}  // namespace larkspire::model
