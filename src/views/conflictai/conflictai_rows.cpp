// The pure helpers of the AI proposals: one preview column's lines.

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

}  // namespace larkspire::views
