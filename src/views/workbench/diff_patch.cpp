/*
 * Builds patch text from a loaded diff: the two file lines first, then each hunk's header and
 * lines.
 */
#include "views/workbench/diff_patch.h"

#include <fmt/format.h>

#include "base/strings.h"

namespace larkspire::views {

std::string formatUnifiedDiff(const model::Diff& diff) {
  const std::string& oldName = diff.OldPath.empty() ? diff.Path : diff.OldPath;
  const std::string& newName = diff.NewPath.empty() ? diff.Path : diff.NewPath;
  std::string out;
  // Either the flag or the old name marks a new file.
  if (diff.NewFile || oldName == "/dev/null") {
    out += "--- /dev/null\n";
  } else {
    out += "--- a/" + oldName + "\n";
  }
  out += newName == "/dev/null" ? std::string("+++ /dev/null\n") : "+++ b/" + newName + "\n";
  for (const model::Hunk& h : diff.Hunks) {
    const std::string_view header = base::TrimSpace(h.Header);
    // A blank header is rebuilt from the numbers, such as "@@ -3,4 +3,5 @@".
    if (header.empty()) {
      out += fmt::format("@@ -{},{} +{},{} @@", h.OldStart, h.OldLines, h.NewStart, h.NewLines);
    } else {
      out += header;
    }
    out += '\n';
    for (model::DiffLineView line : h.Lines) {
      // Kind 0 is context too and needs its leading space.
      out += line.Kind == 0 ? ' ' : static_cast<char>(line.Kind);
      out += line.Text;
      out += '\n';
    }
  }
  return out;
}

}  // namespace larkspire::views
