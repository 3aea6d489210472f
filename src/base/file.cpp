/*
 * Reads, writes, copies and lists files and makes folders, reporting failures as Err with a path
 * or label from the caller. Replacing writes share one path: writeTemporary fills, flushes and
 * closes a hidden file in the target's folder, then renameInto or a hard link gives it the final
 * name, so readers meet either the old or the whole new content. ReadFile and CopyFile open their
 * source through OpenRegular, which refuses anything but a regular file.
 */
#include "base/file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "base/sys.h"

namespace larkspire::base {
namespace {

std::string baseName(std::string_view path) {
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

constexpr char kHex[] = "0123456789abcdef";
constexpr std::size_t kTemporaryRandomDigits = 16;

// What every temporary name beside name begins with.
std::string temporaryPrefix(std::string_view name) {
  std::string out = ".";
  out.append(name.substr(0, 200));  // stays far below NAME_MAX
  out.append(".tmp-");
  return out;
}

// A fresh name for a temporary entry beside name ("." first, so listings of
// the folder pass over it).
std::string temporaryName(const std::string& name) {
  uint64_t r = 0;
  // Without enough random bytes the process id is mixed in; a name that clashes is caught by
  // makeTemporary through EEXIST.
  if (::getrandom(&r, sizeof r, 0) != sizeof r) r ^= static_cast<uint64_t>(::getpid()) << 20;
  std::string out = temporaryPrefix(name);
  // Four bits per digit, lowest first: r = 0x2f starts with "f2", and 16 digits use up all 64
  // bits.
  for (std::size_t i = 0; i < kTemporaryRandomDigits; ++i, r >>= 4) out.push_back(kHex[r & 15]);
  return out;
}

// Whether entry is a name temporaryName(name) can give.
bool isTemporaryName(std::string_view entry, std::string_view name) {
  const std::string prefix = temporaryPrefix(name);
  if (!entry.starts_with(prefix)) return false;
  const std::string_view random = entry.substr(prefix.size());
  // Length and alphabet are both checked, so that a file such as ".name.tmp-old" is not taken for
  // a temporary one of "name".
  return random.size() == kTemporaryRandomDigits &&
         random.find_first_not_of(kHex) == std::string_view::npos;
}

// Makes a temporary entry beside name with make(tmp), which returns 0 or the
// errno (EEXIST when the name is taken), trying a few names; returns the name
// used. Failures carry the op "create temp".
Result<std::string> makeTemporary(const std::string& name, const std::string& what,
                                  const std::function<int(const std::string&)>& make) {
  for (int attempt = 0;; ++attempt) {
    std::string tmp = temporaryName(name);
    const int e = make(tmp);
    if (e == 0) return tmp;
    // attempt runs from 0 to 8, so at most nine names are tried; an errno other than EEXIST ends
    // it at once.
    if (e != EEXIST || attempt >= 8) return Fail(SystemError(e, "create temp", what));
  }
}

// Renames tmp over name in dirFd and makes the rename durable; tmp is removed
// when the rename fails. A failed flush of the folder leaves a complete file
// and is not reported.
Err renameInto(int dirFd, const std::string& tmp, const std::string& name,
               const std::string& what) {
  if (Err err = sys::RenameAt(dirFd, tmp, dirFd, name, what)) {
    ::unlinkat(dirFd, tmp.c_str(), 0);
    return err;
  }
  ::fsync(dirFd);
  return nullptr;
}

// A complete temporary file beside name: exactly mode, filled, flushed and
// closed; its name, or the failure (then nothing is left behind).
Result<std::string> writeTemporary(int dirFd, const std::string& name, mode_t mode,
                                   const std::function<Err(int fd)>& fill,
                                   const std::string& what) {
  UniqueFd fd;
  const std::string tmp = TRY(makeTemporary(name, what, [&](const std::string& candidate) {
    fd.reset(::openat(dirFd, candidate.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // fd is empty before each try, so reset closes nothing and errno is still the one from openat.
    return fd.valid() ? 0 : errno;
  }));
  // The umask cuts the mode given to openat but not the one given to fchmod. The flush comes
  // before the caller renames or links the file, so that after a crash name does not stand for
  // data that never reached the disk.
  Err err = sys::Fchmod(fd.get(), mode, what);
  if (!err) err = fill(fd.get());
  if (!err) err = sys::Fsync(fd.get(), what);
  if (!err) err = sys::Close(fd, what);
  if (err) {
    ::unlinkat(dirFd, tmp.c_str(), 0);
    return Fail(err);
  }
  return tmp;
}

}  // namespace

Err WriteAll(int fd, std::string_view data, const std::string& what) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError(errno, "write", what);
    }
    // write may take only part: 4 of 10 bytes leaves 6 for the next round.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return nullptr;
}

// The view passed to onChunk points into buf, which the next read overwrites, so onChunk must copy
// what it keeps. An error from onChunk ends the reading and is returned as it is.
Err ReadChunks(int fd, const std::string& what,
               const std::function<Err(std::string_view)>& onChunk) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError(errno, "read", what);
    }
    if (n == 0) return nullptr;
    if (auto err = onChunk(std::string_view(buf, static_cast<size_t>(n)))) return err;
  }
}

// "a/b" gives "a" and "a" gives ".". "/a" needs its own case, as cutting at the slash would leave
// an empty path.
std::string DirName(std::string_view path) {
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

Result<UniqueFd> OpenRegular(const std::string& path, int extraFlags) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused
  // below, and on a regular file the flag changes nothing.
  UniqueFd fd =
      TRY(sys::OpenAt(AT_FDCWD, path, O_RDONLY | O_NOCTTY | O_NONBLOCK | extraFlags, 0, path));
  // The type is checked on the open descriptor, so a later change of what stands at path cannot
  // affect the answer.
  const struct stat st = TRY(sys::Fstat(fd.get(), path));
  if (S_ISDIR(st.st_mode)) return Fail(SystemError(EISDIR, "open", path));
  if (!S_ISREG(st.st_mode)) return Fail(Wrapf(NotRegularFile, "{}", path));
  return fd;
}

Result<UniqueFd> OpenRegularAt(int dirFd, const std::string& name, const std::string& what) {
  auto fd = sys::OpenAt(dirFd, name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0, what);
  if (!fd) {
    // ELOOP: the entry is a link, which is not followed.
    if (auto sysErr = As<SystemFailure>(fd.error()); sysErr && sysErr->errnum() == ELOOP) {
      return Fail(Wrapf(NotRegularFile, "{}", what));
    }
    return Fail(fd.error());
  }
  const struct stat st = TRY(sys::Fstat(fd->get(), what));
  if (S_ISDIR(st.st_mode)) return Fail(SystemError(EISDIR, "open", what));
  if (!S_ISREG(st.st_mode)) return Fail(Wrapf(NotRegularFile, "{}", what));
  return std::move(*fd);
}

Result<std::string> ReadUpTo(int fd, size_t limit, const std::string& what) {
  std::string out;
  char buf[65536];
  while (out.size() < limit) {
    // With limit 70000 the first round asks for at most 65536 bytes and, once it got them, the
    // next for 4464. Data past the limit is left unread without an error.
    size_t want = std::min(sizeof buf, limit - out.size());
    ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(SystemError(errno, "read", what));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

Err ReplaceAt(int dirFd, const std::string& name, mode_t mode,
              const std::function<Err(int fd)>& fill, const std::string& what) {
  const std::string tmp = TRY(writeTemporary(dirFd, name, mode, fill, what));
  return renameInto(dirFd, tmp, name, what);
}

Err WriteFileAt(int dirFd, const std::string& name, std::string_view data, mode_t mode,
                const std::string& what) {
  return ReplaceAt(
      dirFd, name, mode, [&](int fd) { return WriteAll(fd, data, what); }, what);
}

Err CreateExclusiveAt(int dirFd, const std::string& name, mode_t mode,
                      const std::function<Err(int fd)>& fill, const std::string& what) {
  const std::string tmp = TRY(writeTemporary(dirFd, name, mode, fill, what));
  // A hard link, unlike a rename, never replaces what stands at name.
  Err err;
  // The data lives on under name after tmp is removed below, since both are links to one file. An
  // existing name gives EEXIST, and tmp is removed in that case too.
  if (::linkat(dirFd, tmp.c_str(), dirFd, name.c_str(), 0) != 0) {
    err = SystemError(errno, "link", what);
  }
  ::unlinkat(dirFd, tmp.c_str(), 0);
  if (!err) ::fsync(dirFd);
  return err;
}

Err ReplaceWithLinkAt(int dirFd, const std::string& name, const std::string& target,
                      const std::string& what) {
  const std::string tmp = TRY(makeTemporary(name, what, [&](const std::string& candidate) {
    return ::symlinkat(target.c_str(), dirFd, candidate.c_str()) == 0 ? 0 : errno;
  }));
  return renameInto(dirFd, tmp, name, what);
}

Err WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode) {
  // The temporary file goes into this folder: failing to open it is failing
  // to create the temporary file.
  UniqueFd dirFd(::open(DirName(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dirFd.valid()) return SystemError(errno, "create temp", path);
  return WriteFileAt(dirFd.get(), baseName(path), data, mode, path);
}

Result<int> RemoveStaleTemporaries(const std::string& path, std::chrono::seconds minAge) {
  const std::string folder = DirName(path);
  const std::string name = baseName(path);
  UniqueFd dirFd = TRY(sys::OpenAt(AT_FDCWD, folder, O_RDONLY | O_DIRECTORY, 0, folder));
  const std::vector<std::string> names = TRY(ListDir(dirFd.get(), folder));
  const auto now = std::chrono::system_clock::now();
  int removed = 0;
  for (const std::string& entry : names) {
    if (!isTemporaryName(entry, name)) continue;
    struct stat st;
    if (::fstatat(dirFd.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Entries of other users, and links such as ReplaceWithLinkAt makes, are kept.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    const auto modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) +
            std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    // A young file may still belong to a running writer: with minAge 3600 s, one modified 600 s
    // ago is kept.
    if (now - modified < minAge) continue;
    if (::unlinkat(dirFd.get(), entry.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

// Writes into destination in place, without a temporary file, so a failure part-way leaves what
// was written so far.
Err CopyFile(const std::string& source, const std::string& destination) {
  UniqueFd in = TRY(OpenRegular(source));
  const struct stat st = TRY(sys::Fstat(in.get(), source));
  UniqueFd out = TRY(sys::OpenAt(AT_FDCWD, destination, O_WRONLY | O_CREAT | O_TRUNC,
                                 st.st_mode & 0777, destination));
  TRY(ReadChunks(in.get(), source,
                 [&](std::string_view piece) { return WriteAll(out.get(), piece, destination); }));
  // Closed explicitly so that an error at close reaches the caller; the destructor would drop it.
  return sys::Close(out, destination);
}

Result<std::vector<std::string>> ListDir(int dirFd, const std::string& what) {
  // fdopendir takes the descriptor over: hand it a copy, opened afresh so the
  // listing starts at the beginning whatever the caller read before.
  UniqueFd own = TRY(sys::OpenAt(dirFd, ".", O_RDONLY | O_DIRECTORY, 0, what));
  DIR* dir = ::fdopendir(own.get());
  if (!dir) return Fail(SystemError(errno, "open", what));
  // From here closedir closes the descriptor; had fdopendir failed, own would still do it.
  own.release();
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared before each call and saved before closedir can change it.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) break;
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int readErr = errno;
  ::closedir(dir);
  if (readErr != 0) return Fail(SystemError(readErr, "read folder", what));
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// Walks depth first, holding an open descriptor for each level it is in. The result of below says
// only whether to go on; an error is kept in failure, so with stopOnError off the walk continues
// past it and the first one is still reported.
struct folderWalk {
  const WalkVisitor& visit;
  bool stopOnError;
  Err failure;  // the first folder that could not be listed

  // False once the walk is to stop.
  bool below(int dirFd, const std::string& abs, const std::string& rel) {
    auto names = ListDir(dirFd, abs);
    if (!names) {
      if (!failure) failure = names.error();
      return !stopOnError;
    }
    for (const std::string& name : *names) {
      const std::string childAbs = abs + "/" + name;
      const std::string childRel = rel.empty() ? name : rel + "/" + name;
      struct stat st;
      // An entry that cannot be examined counts as a file and is handed to visit. Links are not
      // followed, so they are visited too.
      const bool folder =
          ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
      if (!folder) {
        if (!visit(childRel, childAbs)) return false;
        continue;
      }
      // O_NOFOLLOW refuses an entry that became a link after fstatat saw a folder.
      auto child = sys::OpenAt(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0, childAbs);
      if (!child) {
        if (!failure) failure = child.error();
        if (stopOnError) return false;
        continue;
      }
      if (!below(child->get(), childAbs, childRel)) return false;
    }
    return true;
  }
};

}  // namespace

Err WalkFiles(const std::string& folder, const WalkVisitor& visit, bool stopOnError) {
  const struct stat st = TRY(sys::FstatAt(AT_FDCWD, folder, AT_SYMLINK_NOFOLLOW, folder));
  if (!S_ISDIR(st.st_mode)) return Errorf("{} is not a folder", folder);
  UniqueFd fd = TRY(sys::OpenAt(AT_FDCWD, folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0, folder));
  folderWalk walk{visit, stopOnError, nullptr};
  // A stop asked for by visit is no failure, so only walk.failure decides what is returned.
  walk.below(fd.get(), folder, "");
  return walk.failure;
}

// For "a/b/c" with nothing there it recurses to "a/b" and "a", where the parent "." ends it, then
// creates from the outside in. A folder that already exists keeps its mode.
Err MkdirAll(const std::string& path, mode_t mode) {
  if (path.empty()) return SystemError(ENOENT, "mkdir", path);
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? nullptr : SystemError(ENOTDIR, "mkdir", path);
  }
  std::string parent = DirName(path);
  if (parent != path && parent != "." && parent != "/") {
    if (auto err = MkdirAll(parent, mode)) return err;
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    // Another process may have made the folder since the stat above, or path ends in a slash and
    // the call for the parent made it: "a/b/" has the parent "a/b".
    if (errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return nullptr;
    return SystemError(errno, "mkdir", path);
  }
  if (::chmod(path.c_str(), mode) != 0) return SystemError(errno, "chmod", path);
  return nullptr;
}

Err EnsurePrivateDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return SystemError(errno, "mkdir", path);
  struct stat st;
  // lstat does not follow a link, so a link to a folder fails the next check.
  if (::lstat(path.c_str(), &st) != 0) return SystemError(errno, "lstat", path);
  if (!S_ISDIR(st.st_mode)) return Errorf("{} is not a folder", path);
  if (st.st_uid != ::geteuid()) return Errorf("{} belongs to another user", path);
  // 0755 & 077 is 055, so others have access and the mode is set to 0700; a folder at 0500 is left
  // alone.
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
    return SystemError(errno, "chmod", path);
  }
  return nullptr;
}

Result<std::string> ReadFile(const std::string& path) {
  // Reads to the end with no size limit; ReadUpTo is the bounded form.
  UniqueFd fd = TRY(OpenRegular(path));
  std::string out;
  TRY(ReadChunks(fd.get(), path, [&](std::string_view piece) -> Err {
    out.append(piece);
    return nullptr;
  }));
  return out;
}

}  // namespace larkspire::base
