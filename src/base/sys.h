#pragma once

// Typed wrappers over the file system calls the file helpers are built on:
// interruptions are retried, failures come back as SystemFailure errors
// naming the operation and the path (what), descriptors as UniqueFd. Every
// descriptor is opened close-on-exec.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/fd.h"

namespace larkspire::base::sys {

Result<UniqueFd> OpenAt(int dirFd, const std::string& path, int flags, mode_t mode,
                        const std::string& what);

// openat2(2) with the given resolve flags. On a kernel without it the error
// carries ENOSYS (or EINVAL/E2BIG, or EPERM under some sandboxes).
Result<UniqueFd> OpenAt2(int dirFd, const std::string& path, int flags, uint64_t resolve,
                         const std::string& what);

Result<struct stat> Fstat(int fd, const std::string& what);
// flags: AT_SYMLINK_NOFOLLOW to look at a link itself.
Result<struct stat> FstatAt(int dirFd, const std::string& name, int flags, const std::string& what);

Err MkdirAt(int dirFd, const std::string& name, mode_t mode, const std::string& what);
// flags: AT_REMOVEDIR to remove a folder.
Err UnlinkAt(int dirFd, const std::string& name, int flags, const std::string& what);
Err RenameAt(int fromDir, const std::string& from, int toDir, const std::string& to,
             const std::string& what);
Err SymlinkAt(const std::string& target, int dirFd, const std::string& name,
              const std::string& what);
// The whole target text of the link, however long.
Result<std::string> ReadLinkAt(int dirFd, const std::string& name, const std::string& what);

Err Fchmod(int fd, mode_t mode, const std::string& what);
Err Fsync(int fd, const std::string& what);
// Closes fd and reports what close(2) said (a late write error shows here).
Err Close(UniqueFd& fd, const std::string& what);

}  // namespace larkspire::base::sys
