#pragma once

// What a conflict block or a file Git keeps unmerged without markers shows,
// wherever it is shown: the block resolver's cards and the diff area of a
// selected conflicted file. Qt-free; texts in the shown language.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/conflict.h"

namespace larkspire::views {

// How many lines of a side a card lists.
inline constexpr size_t kConflictSideLines = 8;
// How many base lines a card previews.
inline constexpr int kConflictBaseLines = 4;

// "—" for a text blank after trimming; else its first n lines, then "…" when
// it has more.
std::string conflictPreview(std::string_view text, int n);
// Whether the editors may take the text by hand: valid UTF-8 and no NUL.
bool conflictHandEditable(std::string_view text);

// One side of a card: its title, marker label and first lines (without CR).
struct ConflictSideView {
  std::string title;
  std::string label;
  std::vector<std::string> lines;  // at most kConflictSideLines
  bool more = false;               // "…" below the lines
  bool blank = false;              // "—" instead of lines
  bool operator==(const ConflictSideView&) const = default;
};

// One block card.
struct ConflictCardView {
  std::string id;
  std::string header;  // "Block {index} · line {line}"
  ConflictSideView ours, theirs;
  bool baseShown = false;  // the block has a base section
  std::string baseTitle;   // "Common ancestor · {label}"
  std::string basePreview;
  bool handEditable = true;  // drafts and arrows
  bool operator==(const ConflictCardView&) const = default;
};

// A whole-file choice for a file without markers and the choice it sends.
struct ConflictChoiceButton {
  std::string label;
  std::string choice;
  bool operator==(const ConflictChoiceButton&) const = default;
};

struct ConflictUnmergedView {
  std::string text;
  std::vector<ConflictChoiceButton> buttons;
  bool operator==(const ConflictUnmergedView&) const = default;
};

// The unmerged card for the stages present.
ConflictUnmergedView conflictUnmergedView(const model::ConflictInfo& info);
// A card for block i.
ConflictCardView conflictCardView(const model::ConflictBlock& block, size_t index);

}  // namespace larkspire::views
