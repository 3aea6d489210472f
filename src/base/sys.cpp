/*
 * Wraps file system calls so that a failure becomes an error carrying errno, the operation's name
 * and the caller's description. Calls that return a descriptor hand it over as a UniqueFd, which
 * then owns it. Those that only succeed or fail go through check, and the opens and fsync also go
 * through retry. The functions keep no state between calls.
 */
#include "base/sys.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace larkspire::base::sys {
namespace {

// Runs call until it is not interrupted; its result is kept as is.
template <class F>
auto retry(F call) {
  for (;;) {
    auto r = call();
    // errno means something only after a failure, so the result is tested first.
    if (r >= 0 || errno != EINTR) return r;
  }
}

// Must be given the result straight from the call, before anything else can change errno.
Err check(int r, const char* op, const std::string& what) {
  return r == 0 ? nullptr : SystemError(errno, op, what);
}

}  // namespace

Result<UniqueFd> OpenAt(int dirFd, const std::string& path, int flags, mode_t mode,
                        const std::string& what) {
  // O_CLOEXEC is set by the open itself, so no other thread can start a child between opening and
  // marking the descriptor.
  int fd = retry([&] { return ::openat(dirFd, path.c_str(), flags | O_CLOEXEC, mode); });
  if (fd < 0) return Fail(SystemError(errno, "open", what));
  return UniqueFd(fd);
}

Result<UniqueFd> OpenAt2(int dirFd, const std::string& path, int flags, uint64_t resolve,
                         const std::string& what) {
  // Zeroed because the kernel reads the whole struct; mode therefore stays 0.
  struct open_how how {};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.resolve = resolve;
  long fd = retry([&] { return ::syscall(SYS_openat2, dirFd, path.c_str(), &how, sizeof how); });
  if (fd < 0) return Fail(SystemError(errno, "open", what));
  return UniqueFd(static_cast<int>(fd));
}

Result<struct stat> Fstat(int fd, const std::string& what) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return Fail(SystemError(errno, "stat", what));
  return st;
}

Result<struct stat> FstatAt(int dirFd, const std::string& name, int flags,
                            const std::string& what) {
  struct stat st;
  if (::fstatat(dirFd, name.c_str(), &st, flags) != 0) {
    // The operation is named after the call that the flags amount to, so the message tells whether
    // a link was followed.
    return Fail(SystemError(errno, (flags & AT_SYMLINK_NOFOLLOW) ? "lstat" : "stat", what));
  }
  return st;
}

Err MkdirAt(int dirFd, const std::string& name, mode_t mode, const std::string& what) {
  return check(::mkdirat(dirFd, name.c_str(), mode), "mkdir", what);
}

Err UnlinkAt(int dirFd, const std::string& name, int flags, const std::string& what) {
  return check(::unlinkat(dirFd, name.c_str(), flags), "remove", what);
}

Err RenameAt(int fromDir, const std::string& from, int toDir, const std::string& to,
             const std::string& what) {
  return check(::renameat(fromDir, from.c_str(), toDir, to.c_str()), "rename", what);
}

Err SymlinkAt(const std::string& target, int dirFd, const std::string& name,
              const std::string& what) {
  return check(::symlinkat(target.c_str(), dirFd, name.c_str()), "symlink", what);
}

Result<std::string> ReadLinkAt(int dirFd, const std::string& name, const std::string& what) {
  std::string text(256, '\0');
  for (;;) {
    // readlinkat adds no terminating NUL, so n is the exact length of the text.
    ssize_t n = ::readlinkat(dirFd, name.c_str(), text.data(), text.size());
    if (n < 0) return Fail(SystemError(errno, "readlink", what));
    // A result that fills the buffer may have been cut: grow and ask again.
    if (static_cast<size_t>(n) < text.size()) {
      text.resize(static_cast<size_t>(n));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

Err Fchmod(int fd, mode_t mode, const std::string& what) {
  return check(::fchmod(fd, mode), "chmod", what);
}

Err Fsync(int fd, const std::string& what) {
  return check(retry([&] { return ::fsync(fd); }), "fsync", what);
}

// release gives up ownership before the result is known, so fd is empty even when an error is
// returned and its destructor cannot close the number a second time.
Err Close(UniqueFd& fd, const std::string& what) {
  // Not retried: after EINTR the descriptor is already gone on Linux.
  return check(::close(fd.release()), "close", what);
}

}  // namespace larkspire::base::sys
