/*
 * Keeps each path as the raw string it was given and cleans it only on reading: Segments splits
 * the top entry, and Path joins those pieces again, so doubled or trailing slashes vanish.
 */
#include "views/framework/router.h"

namespace larkspire::views {

void Router::Push(std::string path) {
  stack_.push_back(std::move(path));
}

void Router::Replace(std::string path) {
  if (stack_.empty()) {
    stack_.push_back(std::move(path));
  } else {
    stack_.back() = std::move(path);
  }
}

std::vector<std::string> Router::Segments() const {
  std::vector<std::string> out;
  if (stack_.empty()) return out;
  std::string_view rest = stack_.back();
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    // With no slash left, slash is npos and substr takes the whole rest: "/a//b/" yields "a" and
    // "b".
    std::string_view seg = rest.substr(0, slash);
    if (!seg.empty()) out.emplace_back(seg);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return out;
}

std::string Router::Path() const {
  std::string path;
  for (const auto& seg : Segments()) path += "/" + seg;
  return path.empty() ? "/" : path;
}

}  // namespace larkspire::views
