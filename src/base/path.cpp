/*
 * Treats paths as text: CleanPath splits on slashes and rebuilds the result from a stack of
 * elements, and JoinPath and AbsPath build on it. Only AbsPath and EvalSymlinks ask the system.
 * Because CleanPath takes ".." away without looking at links, a cleaned path can lead elsewhere
 * than the original when a symbolic link comes before the "..".
 */
#include "base/path.h"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace larkspire::base {

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view elem = path.substr(pos, end - pos);
    pos = end + 1;
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      // A kept ".." is not cancelled by the next one, so "../../a" stays whole, while "a/../.."
      // pushes a, pops it and keeps one "..". Above the root a surplus ".." is dropped: "/../x"
      // gives "/x".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(elem);  // a leading ".." of a relative path stays
      }
      continue;
    }
    parts.push_back(elem);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out.append(parts[i]);
  }
  return out.empty() ? "." : out;
}

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return b.empty() ? std::string() : CleanPath(b);
  if (b.empty()) return CleanPath(a);
  std::string joined(a);
  joined += '/';
  joined.append(b);
  return CleanPath(joined);
}

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> out;
  for (size_t start = 0;;) {
    const size_t slash = path.find('/', start);
    // Without a further slash the count is npos less start, still more than what is left, so
    // substr takes the rest.
    out.emplace_back(path.substr(start, slash - start));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

std::string BaseName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

Result<std::string> AbsPath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return CleanPath(path);
  // Given a null buffer, getcwd allocates one itself, which has to go back through free.
  std::unique_ptr<char, decltype(&::free)> cwd(::getcwd(nullptr, 0), &::free);
  if (!cwd) return Fail(SystemError(errno, "getwd"));
  return JoinPath(cwd.get(), path);
}

Result<std::string> EvalSymlinks(std::string_view path) {
  std::string p(path);
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(p.c_str(), nullptr), &::free);
  if (!resolved) return Fail(SystemError(errno, "realpath", p));
  return std::string(resolved.get());
}

}  // namespace larkspire::base
