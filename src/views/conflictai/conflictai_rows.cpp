// The pure helpers of the AI proposals: one preview column's lines and the
// text an applied proposal writes.

#include "base/strings.h"
#include "views/conflictai/conflictai_part.h"

namespace larkspire::views {

ConflictAIPreview conflictAIPreviewLines(std::string_view text, size_t limit) {
  ConflictAIPreview out;
  if (base::TrimSpace(text).empty()) {
    out.lines.emplace_back("—");
    return out;
  }
  size_t start = 0;
  for (;;) {
    const size_t nl = text.find('\n', start);
    if (out.lines.size() == limit) {
      out.more = true;
      break;
    }
    out.lines.emplace_back(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

namespace {

// text split at "\n" (a trailing "\n" gives a last, empty line).
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

}  // namespace

bool conflictAIBlockCRLF(const model::ConflictBlock& block) {
  for (const std::string* side : {&block.Ours, &block.Theirs, &block.Base}) {
    for (std::string_view line : lines(*side)) {
      if (line.ends_with('\r')) return true;
    }
  }
  return false;
}

std::string conflictAITextForFile(std::string_view edit, bool crlf) {
  if (!crlf) return std::string(edit);
  std::string out;
  out.reserve(edit.size() + edit.size() / 16 + 2);
  for (std::string_view line : lines(edit)) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    out += line;
    out += "\r\n";
  }
  out.resize(out.size() - 1);  // the last line keeps its CR, the join adds the LF
  return out;
}

}  // namespace larkspire::views
