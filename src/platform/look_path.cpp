/*
 * Turns a bare program name into a path by testing the PATH folders in order; the environment is
 * read anew on each call.
 */
#include "platform/look_path.h"

#include <stdlib.h>
#include <sys/stat.h>

#include "base/path.h"

namespace larkspire::platform {

base::Result<std::string> lookPath(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return std::string(name);
  const char* env = ::getenv("PATH");
  std::string_view dirs = env ? env : "";
  while (!dirs.empty()) {
    size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    // With no colon left, dirs becomes empty and the loop ends.
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty() || dir.front() != '/') continue;
    std::string candidate = base::JoinPath(dir, name);
    struct stat st;
    // stat follows links, so a link to an executable file counts.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0) {
      return candidate;
    }
  }
  return base::Fail(base::Errorf("{}: executable file not found in PATH", name));
}

}  // namespace larkspire::platform
