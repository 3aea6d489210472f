/*
 * Compares repository paths and tests them against hidden folders, purely as text. The clean check
 * guards each operation, so a path already in clean form skips base::CleanPath. The hidden set
 * cleans its entries once when built, and lookups clean their argument the same way, so both sides
 * match byte for byte.
 */
#include "views/session/project_paths.h"

#include "base/path.h"

namespace larkspire::views {

bool projectPathIsClean(std::string_view path) {
  if (path.empty()) return false;
  if (path == "/") return true;
  if (path.back() == '/') return false;
  size_t start = path.front() == '/' ? 1 : 0;
  // Walks the parts between slashes: "/a//b" fails on its empty second part, "/a/../b" on "..".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string projectCleanPath(std::string_view path) {
  return projectPathIsClean(path) ? std::string(path) : base::CleanPath(path);
}

bool projectPathsEqual(std::string_view a, std::string_view b) {
  if (projectPathIsClean(a) && projectPathIsClean(b)) return a == b;
  return projectCleanPath(a) == projectCleanPath(b);
}

projectHiddenSet::projectHiddenSet(const std::vector<std::string>& hidden) {
  for (const std::string& h : hidden) entries.insert(projectCleanPath(h));
}

bool projectHiddenSet::covers(std::string_view raw) const {
  if (entries.empty()) return false;
  std::string copy;
  // p may view copy, so copy has to live until the lookups end.
  std::string_view p = raw;
  if (!projectPathIsClean(raw)) p = copy = base::CleanPath(raw);
  if (entries.contains(p)) return true;
  // Starts at 1 to skip a leading slash. For "/a/b/c" it tries "/a", then "/a/b"; cutting only at
  // slashes keeps "/a/b" from hiding "/a/bc".
  for (size_t slash = p.find('/', 1); slash != std::string::npos; slash = p.find('/', slash + 1)) {
    if (entries.contains(p.substr(0, slash))) return true;
  }
  return false;
}

bool projectPathHidden(std::string_view path, const std::vector<std::string>& hidden) {
  return projectHiddenSet(hidden).covers(path);
}

}  // namespace larkspire::views
