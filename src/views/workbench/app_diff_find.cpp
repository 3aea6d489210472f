// The diff find bar: the match list over the rows of the current layout,
// cached under the query, repository, load, collapse state and layout, and
// the current match stepping with wrap-around.

#include "base/strings.h"
#include "views/session/session_part.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {

// Opening keeps whatever query is there and only rewinds to the first match; closeDiffFind is what
// empties the query. Without a selected file the bar stays shut.
void WorkbenchPart::openDiffFind() {
  if (session().gitSelectedPath().empty()) return;
  gitDiffFindOpen = true;
  gitDiffFindAt = 0;
  gitDiffFindReveal = true;
  session().refresh();
}

void WorkbenchPart::closeDiffFind() {
  if (!gitDiffFindOpen) return;
  gitDiffFindOpen = false;
  gitDiffFindQuery.clear();
  gitDiffFindRows.reset();  // the key stays; with no rows the next search computes afresh
  gitDiffFindAt = 0;
  gitDiffFindReveal = false;
  session().refresh();
}

// An unchanged query returns early, so the current match keeps its place. A new one starts again
// at match 0.
void WorkbenchPart::setDiffFindQuery(std::string query) {
  if (query == gitDiffFindQuery) return;
  gitDiffFindQuery = std::move(query);
  gitDiffFindAt = 0;
  gitDiffFindReveal = true;
  session().refresh();
}

// The returned reference points into the cache or at the shared empty list, so use it before the
// next call that may recompute. Spaces around the query are ignored, and a blank query matches
// nothing.
const std::vector<int>& WorkbenchPart::diffFindMatches() {
  static const std::vector<int> none;
  const std::string_view trimmed = base::TrimSpace(gitDiffFindQuery);
  if (trimmed.empty()) return none;
  diffFindCacheKey key{std::string(trimmed),
                       session().gitRepo ? session().gitRepo->ID : std::string(),
                       gitDiffLoad.generation(), gitCollapsedHunksRevision, gitDiffSplit};
  if (gitDiffFindRows && key == gitDiffFindCache) return *gitDiffFindRows;
  gitDiffFindRows = computeDiffFindMatches(trimmed);
  gitDiffFindCache = std::move(key);
  return *gitDiffFindRows;
}

// Each result is a row's position in the layout on screen, so split and unified lists are not
// interchangeable. A split row counts once even when both its sides match.
std::vector<int> WorkbenchPart::computeDiffFindMatches(std::string_view trimmedQuery) const {
  const std::string q = lowerText(trimmedQuery);
  std::vector<int> out;
  if (gitDiffSplit) {
    const std::vector<splitRow> rows =
        buildSplitRows(gitCollapsedHunks.empty() ? nullptr : &gitCollapsedHunks, gitDiff);
    for (size_t i = 0; i < rows.size(); ++i) {
      const splitRow& r = rows[i];
      if (r.header()) continue;
      if (lineContainsLower(r.Left.Text, q) || lineContainsLower(r.Right.Text, q)) {
        out.push_back(static_cast<int>(i));
      }
    }
    return out;
  }
  // Headers are never matches but still advance i, which keeps it equal to the row's position.
  int i = 0;
  for (const diffRowRef r : gitDiffRows()) {
    if (!r.header() && lineContainsLower(diffRowText(gitDiff, r), q)) out.push_back(i);
    ++i;
  }
  return out;
}

void WorkbenchPart::findAdjacentDiffMatch(int step) {
  const int n = static_cast<int>(diffFindMatches().size());
  if (n == 0) {
    gitDiffFindAt = 0;
    return;
  }
  // The inner remainder keeps a large step small, and the added n lifts a negative sum. With n = 5
  // at match 0, step -1 gives 4, the last match; at match 4, step 1 gives 0. The zero check above
  // must come first, as % n needs n > 0.
  gitDiffFindAt = ((n + gitDiffFindAt + step % n) % n + n) % n;
  gitDiffFindReveal = true;
  session().refresh();
}

// Pulls the current match back into range after the list shrinks: at 7 with 3 matches left it
// becomes 2.
void WorkbenchPart::syncDiffFind() {
  const int n = static_cast<int>(diffFindMatches().size());
  if (n == 0) {
    gitDiffFindAt = 0;
  } else if (gitDiffFindAt >= n) {
    gitDiffFindAt = n - 1;
  }
}

}  // namespace larkspire::views
