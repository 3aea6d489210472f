#include "service/conflict_guard.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "apperr/error.h"
#include "base/fd.h"
#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "git/worktree_file.h"
#include "service/repo_state.h"

namespace larkspire::service {
namespace {

constexpr const char* kPathOp = "git.path";
constexpr int kMarkerRun = 7;

// path equals root or lies below it; both are clean.
bool within(std::string_view path, std::string_view root) {
  if (path == root) return true;
  if (root == "/") return path.starts_with('/');
  return path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/';
}

base::Err escapes() {
  return apperr::New(apperr::codes::Validation, kPathOp, "path escapes the repository");
}

// Streams the entry name of the open folder dirFd. The entry is opened
// without following a link and without blocking (it may be a FIFO), and only
// a regular file is read.
base::Err streamAt(int dirFd, const std::string& name, const std::string& full,
                   const std::function<bool(std::string_view)>& onChunk) {
  base::UniqueFd fd(
      ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  if (!fd.valid()) {
    // ELOOP: the last element is a link, which is never followed.
    if (errno == ELOOP) return git::NotARegularFile;
    return base::SystemError(errno, "open", full);
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return base::SystemError(errno, "stat", full);
  if (S_ISDIR(st.st_mode)) return git::PathIsDirectory;
  if (!S_ISREG(st.st_mode)) return git::NotARegularFile;

  std::array<char, 64 * 1024> buf;
  for (;;) {
    ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::SystemError(errno, "read", full);
    if (n == 0) return nullptr;
    if (!onChunk(std::string_view(buf.data(), static_cast<size_t>(n)))) return nullptr;
  }
}

base::Err openFolder(const std::string& dir, base::UniqueFd& out) {
  out.reset(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!out.valid()) return base::SystemError(errno, "open", dir);
  return nullptr;
}

}  // namespace

base::Result<std::string> confinePath(std::string_view root, std::string_view path) {
  const std::string cleanRoot = base::CleanPath(root);
  std::string joined = base::JoinPath(cleanRoot, path);
  if (!within(joined, cleanRoot)) return base::Fail(escapes());
  return joined;
}

base::Result<std::string> worktreePath(const repoState& st, std::string_view path) {
  std::string_view trimmed = base::TrimSpace(path);
  if (trimmed.empty()) {
    return base::Fail(apperr::New(apperr::codes::Validation, kPathOp, "missing path"));
  }
  return confinePath(st.repo.Root, trimmed);
}

base::Err streamWorktreeFile(std::string_view root, std::string_view rel,
                             const std::function<bool(std::string_view)>& onChunk) {
  // The system calls below would stop at a NUL and open another file.
  if (rel.find('\0') != std::string_view::npos || root.find('\0') != std::string_view::npos) {
    return git::PathEscapesWorktree;
  }
  const std::string cleanRoot = base::CleanPath(root);
  const std::string full = base::JoinPath(cleanRoot, rel);
  if (!within(full, cleanRoot)) return git::PathEscapesWorktree;
  if (full == cleanRoot) return git::PathIsDirectory;

  // Every link on the way to the file's folder is resolved, and the folder
  // must still be inside the resolved root.
  auto realRoot = base::EvalSymlinks(cleanRoot);
  if (!realRoot) return realRoot.error();
  auto realParent = base::EvalSymlinks(base::DirName(full));
  if (!realParent) return realParent.error();
  if (!within(*realParent, *realRoot)) return git::PathEscapesWorktree;

  base::UniqueFd dir;
  if (auto err = openFolder(*realParent, dir)) return err;
  return streamAt(dir.get(), base::BaseName(full), full, onChunk);
}

bool conflictMarkerScan::Feed(std::string_view piece) {
  for (char c : piece) {
    if (found_) break;
    if (c == '\n') {
      run_ = 0;
    } else if (run_ >= 0) {
      run_ = c == '<' ? run_ + 1 : -1;
      if (run_ == kMarkerRun) found_ = true;
    }
  }
  return found_;
}

bool bytesContainConflictMarker(std::string_view bytes) {
  conflictMarkerScan scan;
  return scan.Feed(bytes);
}

bool FileHasConflictMarkers(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  const std::string full = base::CleanPath(path);
  base::UniqueFd dir;
  if (openFolder(base::DirName(full), dir)) return false;
  conflictMarkerScan scan;
  auto err = streamAt(dir.get(), base::BaseName(full), full,
                      [&](std::string_view piece) { return !scan.Feed(piece); });
  return !err && scan.Found();
}

base::Result<bool> worktreeHasConflictMarkers(const repoState& st, std::string_view path) {
  TRY(confinePath(st.repo.Root, path));
  conflictMarkerScan scan;
  auto err = streamWorktreeFile(st.repo.Root, path,
                                [&](std::string_view piece) { return !scan.Feed(piece); });
  return !err && scan.Found();
}

}  // namespace larkspire::service
