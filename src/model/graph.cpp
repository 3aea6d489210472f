#include "model/graph.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace larkspire::model {

namespace {

// Each slot holds the full hash the lane waits for; an empty slot is a free
// lane. Slot positions are the lane columns, counted from the left.
using Lanes = std::vector<std::string>;

bool Holds(const Lanes& lanes, const std::string& hash) {
  return std::find(lanes.begin(), lanes.end(), hash) != lanes.end();
}

// The lanes waiting for hash; when none does, a new lane for it opens at the
// right end and is the only one. A free lane waits for nothing, not even a
// commit with an empty hash.
std::vector<size_t> ClaimLanes(Lanes& lanes, const std::string& hash) {
  std::vector<size_t> own;
  for (size_t i = 0; i < lanes.size(); ++i) {
    if (!lanes[i].empty() && lanes[i] == hash) own.push_back(i);
  }
  if (own.empty()) {
    own.push_back(lanes.size());
    lanes.push_back(hash);
  }
  return own;
}

std::string DrawRow(const Lanes& lanes, const std::vector<size_t>& own) {
  std::string row;
  row.reserve(lanes.size() * 2);
  for (size_t i = 0; i < lanes.size(); ++i) {
    if (i > 0) row.push_back(' ');
    if (std::find(own.begin(), own.end(), i) != own.end()) {
      row.push_back(graph_glyph::Commit);
    } else if (lanes[i].empty()) {
      row.push_back(graph_glyph::Free);
    } else {
      row.push_back(graph_glyph::Pass);
    }
  }
  return row;
}

// Lays one commit onto the lanes and returns its row; afterwards the lanes are
// those the next commit sees.
std::string Step(Lanes& lanes, const std::string& hash, const std::vector<std::string>& parents) {
  const std::vector<size_t> own = ClaimLanes(lanes, hash);
  const size_t column = own.front();

  // Further parents open lanes at the right end unless one already waits.
  for (size_t p = 1; p < parents.size(); ++p) {
    if (!Holds(lanes, parents[p])) lanes.push_back(parents[p]);
  }

  std::string row = DrawRow(lanes, own);

  for (size_t i : own) lanes[i].clear();
  // The first parent continues the column even when another lane already
  // waits for it: the two lanes then converge on it.
  if (!parents.empty()) lanes[column] = parents.front();
  while (!lanes.empty() && lanes.back().empty()) lanes.pop_back();
  return row;
}

}  // namespace

std::vector<std::string> GraphGlyphs(const std::vector<std::string>& hashes,
                                     const std::vector<std::vector<std::string>>& parents) {
  const bool withParents = parents.size() == hashes.size();
  const std::vector<std::string> none;

  std::vector<std::string> rows;
  rows.reserve(hashes.size());
  Lanes lanes;
  for (size_t i = 0; i < hashes.size(); ++i) {
    rows.push_back(Step(lanes, hashes[i], withParents ? parents[i] : none));
  }
  return rows;
}

void AnnotateCommitGraph(std::vector<CommitInfo>& commits) {
  if (commits.empty()) return;
  std::vector<std::string> hashes;
  std::vector<std::vector<std::string>> parents;
  hashes.reserve(commits.size());
  parents.reserve(commits.size());
  for (const CommitInfo& c : commits) {
    hashes.push_back(c.Hash);
    parents.push_back(c.Parents);
  }
  std::vector<std::string> rows = GraphGlyphs(hashes, parents);
  for (size_t i = 0; i < commits.size(); ++i) commits[i].Graph = std::move(rows[i]);
}

}  // namespace larkspire::model
