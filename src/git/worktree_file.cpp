#include "git/worktree_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "base/fd.h"
#include "base/file.h"
#include "base/path.h"

namespace larkspire::git {
namespace {

// path equals root or lies below it; both are clean.
bool within(std::string_view path, std::string_view root) {
  if (path == root) return true;
  if (root == "/") return path.starts_with('/');
  return path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/';
}

// The target text of the link name in the folder dirFd.
base::Result<std::string> readLink(int dirFd, const std::string& name, const std::string& full,
                                   size_t sizeHint) {
  std::string buf(std::max<size_t>(sizeHint, 64) + 1, '\0');
  for (;;) {
    ssize_t n = ::readlinkat(dirFd, name.c_str(), buf.data(), buf.size());
    if (n < 0) return base::Fail(base::SystemError(errno, "readlink", full));
    // A result that fills the buffer may have been cut: grow and ask again.
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

// At most maxBytes of the open file; it may grow or shrink while read.
base::Result<std::string> readCapped(int fd, const std::string& full, int64_t size,
                                     int64_t maxBytes) {
  std::string out(static_cast<size_t>(std::min(size, maxBytes)), '\0');
  size_t got = 0;
  const size_t cap = static_cast<size_t>(maxBytes);
  for (;;) {
    if (got == out.size()) {
      if (got >= cap) break;
      // The file grew since it was measured: read on up to the cap.
      out.resize(std::min(cap, std::max<size_t>(got * 2, 4096)));
    }
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Fail(base::SystemError(errno, "read", full));
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  return out;
}

// Shared by ReadWorktreeFile and ReadWorktreeHead: cut is false when a file
// above limit is refused, true when only its first limit bytes are read.
base::Result<WorktreeFile> readWorktree(std::string_view root, std::string_view rel, int64_t limit,
                                        bool cut) {
  if (root.empty()) return base::Fail(base::New("work tree root is required"));
  // The system calls below would stop at a NUL and read another file.
  if (rel.find('\0') != std::string_view::npos || root.find('\0') != std::string_view::npos) {
    return base::Fail(PathEscapesWorktree);
  }
  limit = std::max<int64_t>(limit, 0);

  // By text: ".." may not climb above the root.
  const std::string cleanRoot = base::CleanPath(root);
  const std::string full = base::JoinPath(cleanRoot, rel);
  if (!within(full, cleanRoot)) return base::Fail(PathEscapesWorktree);

  // By resolution: the folder that holds the file, with every link on the
  // way resolved, must still be inside the resolved root.
  auto realRoot = base::EvalSymlinks(cleanRoot);
  if (!realRoot) return base::Fail(realRoot.error());
  if (full == cleanRoot) return base::Fail(PathIsDirectory);
  auto realParent = base::EvalSymlinks(base::DirName(full));
  if (!realParent) return base::Fail(realParent.error());
  if (!within(*realParent, *realRoot)) return base::Fail(PathEscapesWorktree);

  base::UniqueFd dir(::open(realParent->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return base::Fail(base::SystemError(errno, "open", *realParent));

  // The last element is looked at, never followed.
  const std::string name = base::BaseName(full);
  struct stat st;
  if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return base::Fail(base::SystemError(errno, "lstat", full));
  }
  if (S_ISDIR(st.st_mode)) return base::Fail(PathIsDirectory);

  WorktreeFile file;
  if (S_ISLNK(st.st_mode)) {
    if (!cut && st.st_size > limit) return base::Fail(FileTooLarge);
    auto target = readLink(dir.get(), name, full, static_cast<size_t>(st.st_size));
    if (!target) return base::Fail(target.error());
    file.Link = true;
    file.Size = static_cast<int64_t>(target->size());
    file.Bytes = std::move(*target);
    if (cut && file.Bytes.size() > static_cast<size_t>(limit)) file.Bytes.resize(limit);
    return file;
  }
  if (!S_ISREG(st.st_mode)) return base::Fail(NotARegularFile);

  // Opened without following and without blocking: the entry may have been
  // swapped for a link or a FIFO since it was looked at.
  base::UniqueFd fd(
      ::openat(dir.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  if (!fd.valid()) return base::Fail(base::SystemError(errno, "open", full));
  if (::fstat(fd.get(), &st) != 0) return base::Fail(base::SystemError(errno, "stat", full));
  if (S_ISDIR(st.st_mode)) return base::Fail(PathIsDirectory);
  if (!S_ISREG(st.st_mode)) return base::Fail(NotARegularFile);
  if (!cut && st.st_size > limit) return base::Fail(FileTooLarge);

  auto bytes = readCapped(fd.get(), full, st.st_size, limit);
  if (!bytes) return base::Fail(bytes.error());
  file.Bytes = std::move(*bytes);
  file.Executable = (st.st_mode & S_IXUSR) != 0;
  file.Size = st.st_size;
  return file;
}

}  // namespace

base::Result<WorktreeFile> ReadWorktreeFile(std::string_view root, std::string_view rel,
                                            int64_t maxBytes) {
  return readWorktree(root, rel, maxBytes, false);
}

base::Result<WorktreeFile> ReadWorktreeHead(std::string_view root, std::string_view rel,
                                            int64_t maxBytes) {
  return readWorktree(root, rel, maxBytes, true);
}

}  // namespace larkspire::git
