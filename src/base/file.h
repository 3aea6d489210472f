#pragma once

// File helpers: capped reads of regular files, writes that are never seen
// half-done, copies, folder listings and walks, and folders created with an
// exact mode. The "At" forms work on an entry name inside a folder held open
// (see base/rooted.h for reaching that folder safely) and never follow a link
// as that name.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/fd.h"

namespace larkspire::base {

// The failure of opening something that is not a regular file (a FIFO, a
// device, a socket, or a link where links are not followed); callers compare
// with Is, the text names the path.
inline const Err NotRegularFile = New("not a regular file");

// Opens the regular file path for reading. A FIFO or device is refused
// (NotRegularFile) without blocking on it; a folder fails with EISDIR.
// extraFlags may add O_NOFOLLOW, which refuses a link as the last element.
Result<UniqueFd> OpenRegular(const std::string& path, int extraFlags = 0);

// OpenRegular of the entry name in the folder dirFd (AT_FDCWD for a path),
// never following a link as that entry; what names it in errors.
Result<UniqueFd> OpenRegularAt(int dirFd, const std::string& name, const std::string& what);

// At most limit bytes from fd (fewer at its end).
Result<std::string> ReadUpTo(int fd, size_t limit, const std::string& what);

// Writes data to path through a temporary file in the same folder (created
// with mode, flushed to disk) renamed onto the target. The old file is never
// removed first; the temporary file never outlives a failure.
Err WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode = 0600);

// WriteFileAtomic of the entry name in the folder dirFd. A link standing at
// name is replaced itself, never written through.
Err WriteFileAt(int dirFd, const std::string& name, std::string_view data, mode_t mode,
                const std::string& what);

// The general form of WriteFileAt: fill writes the content to the temporary
// file's descriptor; the file then gets exactly mode, is flushed and renamed
// over name.
Err ReplaceAt(int dirFd, const std::string& name, mode_t mode,
              const std::function<Err(int fd)>& fill, const std::string& what);

// Creates the entry name in dirFd, complete or not at all: the content goes
// to a temporary file beside it (exactly mode, flushed) that is then linked
// in as name. Anything standing at name, a link included, makes it fail
// with EEXIST and stays as it was.
Err CreateExclusiveAt(int dirFd, const std::string& name, mode_t mode,
                      const std::function<Err(int fd)>& fill, const std::string& what);

// Replaces the entry name in dirFd by a symbolic link to target, made beside
// it and renamed over it.
Err ReplaceWithLinkAt(int dirFd, const std::string& name, const std::string& target,
                      const std::string& what);

// Removes the temporary files that WriteFileAtomic and ReplaceAt leave beside
// path when the process dies in the middle of a write: regular files of
// their naming, owned by this user, unchanged for at least minAge (a younger
// one may be a write in progress in another process). Links, folders and
// every other name are left alone. How many were removed.
Result<int> RemoveStaleTemporaries(const std::string& path, std::chrono::seconds minAge);

// Copies the regular file source (links followed) to destination, created or
// truncated; a new destination gets source's permission bits.
Err CopyFile(const std::string& source, const std::string& destination);

// The names in the folder open on dirFd, in byte order, without "." and "..";
// the descriptor stays open and its own position is not used.
Result<std::vector<std::string>> ListDir(int dirFd, const std::string& what);

// Calls visit(rel, abs) for every entry below folder that is not a folder
// (links included, never followed), depth first, each folder's entries in
// byte order; visit returns false to stop. Folders are entered by descriptor
// without following links, so a folder swapped for a link is never walked
// into. A folder that cannot be listed ends the walk with stopOnError, else it
// is passed over; either way the first such failure is returned. folder itself
// must be a folder, not a link to one.
using WalkVisitor = std::function<bool(const std::string& rel, const std::string& abs)>;
Err WalkFiles(const std::string& folder, const WalkVisitor& visit, bool stopOnError);

// Creates path and every missing parent with exactly mode (the umask does not
// apply). Existing folders are left as they are; an existing non-folder fails.
Err MkdirAll(const std::string& path, mode_t mode);

// Creates folder path (mode 0700) when missing and checks that it is a real
// folder, not a symbolic link, owned by this user and closed to others (a
// looser mode is tightened). For private folders under shared parents.
Err EnsurePrivateDir(const std::string& path);

// Writes all of data to fd, through short writes and interruptions; what
// names the file in errors.
Err WriteAll(int fd, std::string_view data, const std::string& what);

// Reads fd to its end and hands each piece to onChunk; an error of either
// ends the reading and is returned.
Err ReadChunks(int fd, const std::string& what,
               const std::function<Err(std::string_view)>& onChunk);

// The whole content of a regular file (FIFOs and devices refused without
// blocking).
Result<std::string> ReadFile(const std::string& path);

// The folder part of a path ("." when it has none).
std::string DirName(std::string_view path);

}  // namespace larkspire::base
