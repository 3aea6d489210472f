#include "views/session/repo_memory.h"

#include "base/path.h"
#include "base/strings.h"

namespace larkspire::views {

std::string repoMemoryKey(std::string_view raw) {
  const std::string_view path = base::TrimSpace(raw);
  if (path.empty()) return {};
  // A symbolic link and the folder it names are one repository, as the
  // service resolves them; a path that cannot be resolved is kept as given.
  if (auto real = base::EvalSymlinks(path)) return *real;
  return base::CleanPath(path);
}

bool repoMemoryMatches(const std::string& storedKey, const repoSessionMemory& record,
                       std::string_view key) {
  return !key.empty() && (storedKey == key || record.Repo.ID == key || record.Repo.Root == key);
}

}  // namespace larkspire::views
