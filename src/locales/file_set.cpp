/*
 * Serves files from a map sorted by name; asking for one it does not hold gives ENOENT, the error
 * of opening a missing file.
 */
#include "locales/file_set.h"

#include <cerrno>

namespace larkspire::locales {

std::vector<std::string> MemoryFiles::Names() const {
  std::vector<std::string> names;
  names.reserve(files_.size());
  for (const auto& [name, text] : files_) names.push_back(name);
  return names;
}

base::Result<std::string> MemoryFiles::Read(std::string_view name) const {
  const auto it = files_.find(name);
  if (it == files_.end()) return base::Fail(base::SystemError(ENOENT, "open", std::string(name)));
  return it->second;
}

}  // namespace larkspire::locales
