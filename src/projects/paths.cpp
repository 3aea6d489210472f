/*
 * Turns differently spelled folder names into one comparable form and tests them. normPath chains
 * the steps: home expansion, cleaning, link resolution, cleaning again. containsPath compares on
 * that form, while dirExists only asks the file system.
 */
#include "projects/paths.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "base/path.h"

namespace larkspire::projects {

std::string realpath(std::string_view p) {
  std::string cleaned = base::CleanPath(p);
  char buf[PATH_MAX];
  // The leading :: picks the C library's function over the one defined here.
  if (::realpath(cleaned.c_str(), buf) == nullptr) return cleaned;
  return buf;
}

bool samePath(std::string_view a, std::string_view b) {
  return realpath(a) == realpath(b);
}

std::string expandHome(std::string_view p) {
  // A tilde counts only alone or before a separator, so "~other/code" stays as it is.
  if (p != "~" && !p.starts_with("~/") && !p.starts_with("~\\")) return std::string(p);
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::string(p);
  if (p == "~") return home;
  return base::JoinPath(home, p.substr(2));
}

std::string normPath(std::string_view p) {
  return base::CleanPath(realpath(base::CleanPath(expandHome(p))));
}

bool containsPath(const std::vector<std::string>& list, std::string_view p) {
  const std::string want = normPath(p);
  for (const auto& e : list) {
    if (normPath(e) == want || samePath(e, want)) return true;
  }
  return false;
}

bool dirExists(std::string_view p) {
  struct stat st {};
  return ::stat(std::string(p).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace larkspire::projects
