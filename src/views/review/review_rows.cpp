// The change review's file list: folder headers between the changes, the
// names under them, the counts and the risk chips' labels.

#include <string>

#include "locales/catalog_gen.h"
#include "views/review/review_part.h"

namespace larkspire::views {

std::vector<reviewListRow> reviewListRows(const std::vector<model::ChangeReview>& changes) {
  std::vector<reviewListRow> rows;
  // The capacity is only a guess of one header per eight changes plus one: 16 changes reserve 16 +
  // 2 + 1 = 19 rows. More headers than that just make the vector grow.
  rows.reserve(changes.size() + changes.size() / 8 + 1);
  for (size_t i = 0; i < changes.size(); ++i) {
    // Compares with the previous change only, so a folder that comes back later gets a second
    // header: docs, src, docs gives three. The i == 0 test comes first because changes[-1] must
    // not be read.
    if (i == 0 || changes[i].Dir != changes[i - 1].Dir) {
      rows.push_back({.header = true, .change = i});
    }
    rows.push_back({.header = false, .change = i});
  }
  return rows;
}

std::string reviewFolderLabel(std::string_view dir) {
  return dir == "." ? std::string("/") : std::string(dir);
}

std::string reviewFileLabel(std::string_view path, std::string_view dir) {
  if (dir.empty() || dir == ".") return std::string(path);
  // The length test comes first: it keeps path[dir.size()] in range. The slash test then rejects
  // "docs2/a.md" for "docs", where index 4 holds '2'.
  if (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/') {
    return std::string(path.substr(dir.size() + 1));
  }
  return std::string(path);
}

std::string reviewCountsText(int64_t additions, int64_t deletions) {
  return "+" + std::to_string(additions) + " \u2212" + std::to_string(deletions);
}

std::string reviewRiskLabel(std::string_view tag) {
  namespace L = locales;
  if (tag == "large") return L::WorkbenchRiskLarge();
  if (tag == "binary") return L::WorkbenchRiskBinary();
  if (tag == "secret") return L::WorkbenchRiskSecret();
  if (tag == "generated") return L::WorkbenchRiskGenerated();
  if (tag == "test-missing") return L::WorkbenchRiskTestMissing();
  return std::string(tag);
}

bool reviewRiskWarns(std::string_view tag) {
  return tag == "binary" || tag == "secret" || tag == "test-missing";
}

}  // namespace larkspire::views
