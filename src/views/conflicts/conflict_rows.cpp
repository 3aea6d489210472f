// The resolver's pure rules: list heights, drafts that follow their blocks
// and line ends.

#include <algorithm>
#include <string>

#include "base/strings.h"
#include "views/conflicts/conflicts_part.h"

namespace larkspire::views {

// Sizes the resolver's list, carries drafts over to a new set of blocks by ID, and converts
// between a file's CRLF bytes and the CR-free text of drafts. The functions keep no state.
// conflictDraftToSend goes through conflictWithCRLF, which first strips with conflictWithoutCR, so
// text that already holds CRLF does not gain a second CR.
int conflictListHeight(size_t blocks) {
  if (blocks <= 1) return 360;
  if (blocks == 2) return 460;
  return 500;
}

std::vector<std::string> carryConflictDrafts(const std::vector<model::ConflictBlock>& oldBlocks,
                                             const std::vector<std::string>& oldDrafts,
                                             const std::vector<model::ConflictBlock>& newBlocks) {
  std::vector<std::string> out(newBlocks.size());
  for (size_t i = 0; i < newBlocks.size(); ++i) {
    for (size_t j = 0; j < oldBlocks.size() && j < oldDrafts.size(); ++j) {
      if (oldBlocks[j].ID == newBlocks[i].ID) {
        out[i] = oldDrafts[j];
        break;
      }
    }
  }
  return out;
}

bool conflictTextCRLF(std::string_view text) {
  size_t lf = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    // One bare line feed settles it, so a file with mixed line ends counts as not CRLF.
    if (i == 0 || text[i - 1] != '\r') return false;
    ++lf;
  }
  return lf > 0;
}

bool conflictBlockCRLF(const model::ConflictBlock& block) {
  for (const std::string* side : {&block.Ours, &block.Theirs, &block.Base}) {
    if (side->empty()) continue;
    // A side's last line comes without its line feed, so a one-line CRLF side is "ours1\r" and
    // shows only at the back.
    if (side->back() == '\r' || side->find("\r\n") != std::string::npos) return true;
  }
  return false;
}

std::string conflictWithoutCR(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] == '\n')) continue;
    out += text[i];
  }
  return out;
}

std::string conflictWithCRLF(std::string_view text) {
  const std::string lf = conflictWithoutCR(text);
  std::string out;
  out.reserve(lf.size() + lf.size() / 16);
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string conflictDraftToSend(std::string_view draft, bool crlf) {
  const std::string trimmed(base::TrimSpace(draft));
  if (!crlf) return trimmed;
  // The last line has no line feed for conflictWithCRLF to act on: "a\nb" becomes "a\r\nb", then
  // "a\r\nb\r".
  return conflictWithCRLF(trimmed) + "\r";
}

}  // namespace larkspire::views
