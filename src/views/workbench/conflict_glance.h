#pragma once

// The diff area of a selected conflicted file, Qt-free: what is read of the
// file (its blocks, its index stages, whether a side is binary) and what the
// body shows of it: the blocks left with the way into the resolver and the
// three-way editor, or, for a file without markers, what happened to it and
// the choices that remain.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/conflict.h"
#include "views/framework/conflict_cards.h"

namespace larkspire::views {

struct WorkbenchPart;

// What was read of one conflicted file.
struct ConflictGlance {
  std::string path;  // empty: nothing read
  std::vector<model::ConflictBlock> blocks;
  model::ConflictInfo info;
  bool binary = false;  // a stage holds a NUL byte: Git wrote no markers
  bool operator==(const ConflictGlance&) const = default;
};

// How many block cards the body lists; the rest are counted below them.
inline constexpr size_t kConflictGlanceCards = 20;

enum class ConflictBodyKind {
  Loading,   // the file is being read
  Blocks,    // the blocks left, the resolver and the three-way editor
  Binary,    // a binary file: ours or theirs, never both
  Unmerged,  // no markers, yet unmerged (a side deleted it, or the markers were removed)
  Failed,    // the read failed: the hint, the path and the external editor
};

struct ConflictBodyView {
  ConflictBodyKind kind = ConflictBodyKind::Loading;
  std::string title;
  std::string text;
  std::vector<ConflictCardView> cards;  // Blocks: at most kConflictGlanceCards
  std::string more;                     // "3 more blocks"; empty when all are listed
  bool blocksAction = false;            // "Resolve blocks"
  bool threeWayAction = false;          // "Three-way editor"
  bool operator==(const ConflictBodyView&) const = default;
};

// What the body shows for the selected conflicted file.
ConflictBodyView conflictBodyView(const WorkbenchPart& part);

}  // namespace larkspire::views
