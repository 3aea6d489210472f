// The confinement of the tools' repository-relative paths, taken by text:
// nothing outside the repository's work tree and nothing of Git's own
// folder is read, staged or shown in a prompt.

#include "apperr/error.h"
#include "base/strings.h"
#include "mcp/internal.h"

namespace larkspire::mcp {

base::Err RequireRepoPath(std::string_view path, const char* op) {
  auto refused = [op](const char* msg) { return apperr::New(apperr::codes::Validation, op, msg); };
  if (path.starts_with('/') || path.find('\0') != std::string_view::npos) {
    return refused("path leaves the repository");
  }
  int depth = 0;
  for (size_t at = 0; at <= path.size();) {
    size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view element = path.substr(at, end - at);
    at = end + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (--depth < 0) return refused("path leaves the repository");
      continue;
    }
    if (base::ToLower(element) == ".git") return refused("path names the .git folder");
    ++depth;
  }
  return nullptr;
}

}  // namespace larkspire::mcp
