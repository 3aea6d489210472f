// The pure helpers of the three-way editor: locating a block in a side,
// and the line-end and byte checks of the result text.

#include <algorithm>

#include "base/strings.h"
#include "views/threeway/threeway_part.h"

namespace larkspire::views {

// Gives one line more than there are line feeds: "a\nb\n" becomes "a", "b" and an empty line, and
// empty text becomes one empty line. CRs stay on their lines.
std::vector<std::string> splitThreeWayLines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

const std::string& threeWayBlockSide(const model::ConflictBlock& block, ThreeWaySide side) {
  switch (side) {
    case ThreeWaySide::Ours:
      return block.Ours;
    case ThreeWaySide::Theirs:
      return block.Theirs;
    case ThreeWaySide::Base:
      break;
  }
  return block.Base;
}

// Returns the first index at or after from where the wanted lines stand in a row, or -1. Nothing
// wanted is a miss too.
int threeWayFindRangeFrom(const std::vector<std::string>& sideLines,
                          const std::vector<std::string>& wanted, int from) {
  const size_t n = wanted.size();
  if (n == 0) return -1;
  for (size_t j = static_cast<size_t>(std::max(from, 0)); j + n <= sideLines.size(); ++j) {
    if (std::equal(wanted.begin(), wanted.end(), sideLines.begin() + static_cast<ptrdiff_t>(j))) {
      return static_cast<int>(j);
    }
  }
  return -1;
}

// Walks the blocks in file order and starts each search where the last match ended, so equal texts
// get their own places. The range is zero-based with its end excluded.
ThreeWayRange threeWaySelectedRange(const std::vector<std::string>& sideLines,
                                    const std::vector<model::ConflictBlock>& blocks, int selected,
                                    ThreeWaySide side) {
  if (selected < 0 || selected >= std::ssize(blocks)) return {};
  int from = 0;
  for (int i = 0; i <= selected; ++i) {
    const std::string& text = threeWayBlockSide(blocks[static_cast<size_t>(i)], side);
    if (text.empty()) continue;
    const std::vector<std::string> wanted = splitThreeWayLines(text);
    const int j = threeWayFindRangeFrom(sideLines, wanted, from);
    // A miss leaves from unchanged, so one block that cannot be found does not spoil the search
    // for later ones.
    if (j < 0) continue;
    from = j + static_cast<int>(wanted.size());
    if (i == selected) return {j, from, true};
  }
  return {};
}

std::string threeWayOrPlaceholder(std::string_view text) {
  if (base::TrimSpace(text).empty()) return "—";
  return std::string(text);
}

bool threeWayRawBytes(std::string_view text) {
  return text.find('\0') != std::string_view::npos || !base::ValidUTF8(text);
}

bool threeWayBlockCRLF(const model::ConflictBlock& block) {
  for (const std::string* side : {&block.Ours, &block.Theirs, &block.Base}) {
    for (const std::string& line : splitThreeWayLines(*side)) {
      if (!line.empty() && line.back() == '\r') return true;
    }
  }
  return false;
}

// For CRLF "a\nb" becomes "a\r\nb\r". A CR already in the draft is taken off first, so it is not
// doubled.
std::string threeWayDraftForFile(std::string_view draft, bool crlf) {
  if (!crlf) return std::string(draft);
  std::string out;
  out.reserve(draft.size() + draft.size() / 16 + 2);
  for (const std::string& line : splitThreeWayLines(draft)) {
    out += threeWayShownLine(line);
    out += "\r\n";
  }
  // The split yields at least one line, so out is never empty here.
  out.resize(out.size() - 1);  // the last line keeps its CR, the join adds the LF
  return out;
}

// Takes off one CR at most; the result points into the caller's text.
std::string_view threeWayShownLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace larkspire::views
