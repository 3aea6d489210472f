// What a conflict block or an unmerged file without markers shows: the
// first lines of each side, the base preview and the whole-file choices.

#include "views/framework/conflict_cards.h"

#include <algorithm>
#include <string>

#include "base/strings.h"
#include "locales/catalog_gen.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The pieces of text at "\n", each without a trailing CR.
std::vector<std::string> linesOf(std::string_view text) {
  // The piece after the last newline counts too, so there is at least one: an empty text gives one
  // empty line, "a\r\nb" gives "a" and "b", and "a\n" gives "a" and an empty line.
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    std::string_view piece =
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    out.emplace_back(piece);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

ConflictSideView sideView(std::string title, const std::string& label, const std::string& text) {
  ConflictSideView v;
  v.title = std::move(title);
  v.label = std::string(base::TrimSpace(label));
  if (base::TrimSpace(text).empty()) {
    v.blank = true;
    return v;
  }
  std::vector<std::string> lines = linesOf(text);
  // The count is compared before the cut, since resize loses it: 9 lines set more and leave 8,
  // while 8 lines stay as they are with more false.
  v.more = lines.size() > kConflictSideLines;
  if (v.more) lines.resize(kConflictSideLines);
  v.lines = std::move(lines);
  return v;
}

}  // namespace

std::string conflictPreview(std::string_view text, int n) {
  if (base::TrimSpace(text).empty()) return "\u2014";
  std::vector<std::string> lines = linesOf(text);
  // A negative n counts as 0; cast as it is, it would become a huge count and keep every line.
  const size_t keep = static_cast<size_t>(std::max(n, 0));
  std::string out;
  for (size_t i = 0; i < lines.size() && i < keep; ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  // Five lines with n = 4 give the first four and then "…" on a line of its own; with n = 0 the
  // "…" stands alone, without a newline before it.
  if (lines.size() > keep) out += keep > 0 ? "\n\u2026" : "\u2026";
  return out;
}

bool conflictHandEditable(std::string_view text) {
  return text.find('\0') == std::string_view::npos && base::ValidUTF8(text);
}

ConflictUnmergedView conflictUnmergedView(const model::ConflictInfo& info) {
  ConflictUnmergedView v;
  const ConflictChoiceButton ours{L::WorkbenchUseOurs(), "ours"};
  const ConflictChoiceButton theirs{L::WorkbenchUseTheirs(), "theirs"};
  if (info.Ours && info.Theirs) {
    v.text = L::WorkbenchConflictNoMarkers();
    v.buttons = {ours, theirs};
  } else if (info.Ours) {
    v.text = L::WorkbenchConflictDeletedTheirs();
    // The label names the outcome, the choice names the side: theirs is the side without the file,
    // so taking it keeps the deletion.
    v.buttons = {ours, {L::WorkbenchConflictKeepDeletion(), "theirs"}};
  } else if (info.Theirs) {
    v.text = L::WorkbenchConflictDeletedOurs();
    v.buttons = {{L::WorkbenchConflictKeepDeletion(), "ours"}, theirs};
  } else {
    v.text = L::WorkbenchConflictBothDeleted();
    // Neither side has the file, so a single button covers the outcome.
    v.buttons = {{L::WorkbenchConflictKeepDeletion(), "ours"}};
  }
  return v;
}

ConflictCardView conflictCardView(const model::ConflictBlock& block, size_t index) {
  ConflictCardView v;
  v.id = block.ID;
  // index counts from 0 and the header from 1, so the first block is shown as block 1.
  v.header = L::WorkbenchConflictBlock(std::to_string(index + 1), std::to_string(block.StartLine));
  v.ours = sideView(L::WorkbenchConflictOursSide(), block.OursLabel, block.Ours);
  v.theirs = sideView(L::WorkbenchConflictTheirsSide(), block.TheirsLabel, block.Theirs);
  // An unlabelled base marker still opens a base section.
  v.baseShown = block.HasBase || !base::TrimSpace(block.Base).empty();
  if (v.baseShown) {
    const std::string label(base::TrimSpace(block.BaseLabel));
    v.baseTitle = L::WorkbenchConflictBase(label.empty() ? std::string("base") : label);
    v.basePreview = conflictPreview(block.Base, kConflictBaseLines);
  }
  // One unfit part, the base included, turns hand editing off for the whole card.
  v.handEditable = conflictHandEditable(block.Ours) && conflictHandEditable(block.Theirs) &&
                   conflictHandEditable(block.Base);
  return v;
}

}  // namespace larkspire::views
