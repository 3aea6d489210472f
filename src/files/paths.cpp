/*
 * Checks and splits paths as text, without touching the disk. CheckRel refuses NUL bytes and
 * leading slashes on the raw input, then has CleanRel simplify it and judges the climbing and
 * ".git" rules on the result.
 */
#include "files/paths.h"

#include "base/path.h"
#include "base/strings.h"
#include "files/root.h"

namespace larkspire::files {

std::string CleanRel(std::string_view rel) {
  if (rel.starts_with("./")) rel.remove_prefix(2);
  if (rel.empty() || rel == ".") return {};
  std::string clean = base::CleanPath(rel);
  // A path that cancels out, such as "a/..", becomes "" like any other spelling of the root.
  return clean == "." ? std::string() : clean;
}

bool IsGitName(std::string_view name) {
  return base::ToLower(name) == ".git";
}

base::Result<std::string> CheckRel(std::string_view rel) {
  if (rel.find('\0') != std::string_view::npos) return base::Fail(InvalidPath);
  if (rel.starts_with('/')) return base::Fail(Outside);
  std::string clean = CleanRel(rel);
  if (clean == ".." || clean.starts_with("../")) return base::Fail(Outside);
  // Whole elements are compared, so ".gitignore" passes.
  for (const std::string& elem : base::SplitPath(clean)) {
    if (IsGitName(elem)) return base::Fail(InsideGit);
  }
  return clean;
}

std::string ParentOf(std::string_view clean) {
  auto slash = clean.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(clean.substr(0, slash));
}

std::string NameOf(std::string_view clean) {
  auto slash = clean.rfind('/');
  return std::string(slash == std::string_view::npos ? clean : clean.substr(slash + 1));
}

std::string JoinRel(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string out(folder);
  out += '/';
  out += name;
  return out;
}

bool PathInside(std::string_view base, std::string_view target) {
  if (target == base) return true;
  // The general test below would look for a second slash after "/".
  if (base == "/") return target.starts_with('/');
  // The slash keeps "/a/bc" from counting as inside "/a/b".
  return target.size() > base.size() && target.starts_with(base) && target[base.size()] == '/';
}

}  // namespace larkspire::files
