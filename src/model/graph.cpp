#include "model/graph.h"

#include <algorithm>
#include <cstddef>

namespace larkspire::model {

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// The leftmost free lane that is not one of taken; kNone when there is none.
size_t firstFree(const std::vector<std::string>& lanes, const std::vector<size_t>& taken) {
  for (size_t i = 0; i < lanes.size(); ++i) {
    if (lanes[i].empty() && std::find(taken.begin(), taken.end(), i) == taken.end()) return i;
  }
  return kNone;
}

size_t holding(const std::vector<std::string>& lanes, std::string_view hash) {
  for (size_t i = 0; i < lanes.size(); ++i) {
    if (!lanes[i].empty() && lanes[i] == hash) return i;
  }
  return kNone;
}

}  // namespace

std::string LaneLayout::Next(std::string_view hash, std::span<const std::string> parents) {
  // The lanes waiting for this commit; when none does, it takes the leftmost
  // free column (an empty hash leaves that lane looking free, so it is also
  // remembered as taken).
  std::vector<size_t> own;
  if (!hash.empty()) {
    for (size_t i = 0; i < lanes_.size(); ++i) {
      if (lanes_[i] == hash) own.push_back(i);
    }
  }
  if (own.empty()) {
    size_t at = firstFree(lanes_, own);
    if (at == kNone) {
      at = lanes_.size();
      lanes_.emplace_back();
    }
    lanes_[at] = hash;
    own.push_back(at);
  }
  const size_t column = own.front();

  // Further parents nobody waits for yet open lanes in free columns.
  for (size_t p = 1; p < parents.size(); ++p) {
    const std::string& parent = parents[p];
    if (parent.empty() || parent == parents.front() || holding(lanes_, parent) != kNone) continue;
    size_t at = firstFree(lanes_, own);
    if (at == kNone) {
      at = lanes_.size();
      lanes_.emplace_back();
    }
    lanes_[at] = parent;
  }

  size_t width = 0;
  for (size_t i = 0; i < lanes_.size(); ++i) {
    if (!lanes_[i].empty() || std::find(own.begin(), own.end(), i) != own.end()) width = i + 1;
  }
  std::string row;
  row.reserve(width * 2);
  for (size_t i = 0; i < width; ++i) {
    if (i > 0) row.push_back(' ');
    if (std::find(own.begin(), own.end(), i) != own.end()) {
      row.push_back(graph_glyph::Commit);
    } else if (lanes_[i].empty()) {
      row.push_back(graph_glyph::Free);
    } else {
      row.push_back(graph_glyph::Pass);
    }
  }

  for (size_t i : own) lanes_[i].clear();
  // The first parent continues the column, unless a lane already waits for
  // it: then the two lines join and the leftmost of them goes on.
  if (!parents.empty() && !parents.front().empty()) {
    const size_t other = holding(lanes_, parents.front());
    if (other == kNone) {
      lanes_[column] = parents.front();
    } else if (other > column) {
      lanes_[column] = std::move(lanes_[other]);
      lanes_[other].clear();
    }
  }
  while (!lanes_.empty() && lanes_.back().empty()) lanes_.pop_back();
  return row;
}

std::vector<std::string> GraphGlyphs(const std::vector<std::string>& hashes,
                                     const std::vector<std::vector<std::string>>& parents) {
  const bool withParents = parents.size() == hashes.size();
  std::vector<std::string> rows;
  rows.reserve(hashes.size());
  LaneLayout layout;
  for (size_t i = 0; i < hashes.size(); ++i) {
    rows.push_back(layout.Next(hashes[i], withParents ? std::span<const std::string>(parents[i])
                                                      : std::span<const std::string>()));
  }
  return rows;
}

void AnnotateCommitGraph(std::vector<CommitInfo>& commits) {
  LaneLayout layout;
  AnnotateCommitGraph(commits, layout);
}

void AnnotateCommitGraph(std::vector<CommitInfo>& commits, LaneLayout& layout) {
  for (CommitInfo& c : commits) c.Graph = layout.Next(c.Hash, c.Parents);
}

}  // namespace larkspire::model
