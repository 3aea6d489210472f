#include "service/core/conflict_guard.h"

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
#include "service/core/repo_state.h"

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

// The folder that holds rel below root, open, with the entry's name in it.
struct worktreeEntry {
  base::UniqueFd dir;
  std::string name;
  std::string full;  // root joined with rel, for messages
};

// Opens the folder of rel only when every link on the way to it resolves to a
// folder inside the resolved root; the last element is left to the caller.
base::Result<worktreeEntry> openWorktreeEntry(std::string_view root, std::string_view rel) {
  // The system calls below would stop at a NUL and open another file.
  if (rel.find('\0') != std::string_view::npos || root.find('\0') != std::string_view::npos) {
    return base::Fail(git::PathEscapesWorktree);
  }
  const std::string cleanRoot = base::CleanPath(root);
  worktreeEntry entry;
  entry.full = base::JoinPath(cleanRoot, rel);
  if (!within(entry.full, cleanRoot)) return base::Fail(git::PathEscapesWorktree);
  if (entry.full == cleanRoot) return base::Fail(git::PathIsDirectory);

  const std::string realRoot = TRY(base::EvalSymlinks(cleanRoot));
  const std::string realParent = TRY(base::EvalSymlinks(base::DirName(entry.full)));
  if (!within(realParent, realRoot)) return base::Fail(git::PathEscapesWorktree);
  TRY(openFolder(realParent, entry.dir));
  entry.name = base::BaseName(entry.full);
  return entry;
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
  worktreeEntry entry = TRY(openWorktreeEntry(root, rel));
  return streamAt(entry.dir.get(), entry.name, entry.full, onChunk);
}

base::Err removeWorktreeFile(std::string_view root, std::string_view rel) {
  worktreeEntry entry = TRY(openWorktreeEntry(root, rel));
  // unlinkat never follows the last element: a link goes, not its target.
  if (::unlinkat(entry.dir.get(), entry.name.c_str(), 0) != 0) {
    return base::SystemError(errno, "remove", entry.full);
  }
  return nullptr;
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
