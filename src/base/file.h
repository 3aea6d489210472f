#pragma once

// File helpers: whole-file reads, writes that are never seen half-done, and
// folders created with an exact mode.

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace larkspire::base {

// Writes data to path through a temporary file in the same folder (created
// with mode, flushed to disk) renamed onto the target. The old file is never
// removed first; the temporary file never outlives a failure.
Err WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode = 0600);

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

// The whole content of a regular file.
Result<std::string> ReadFile(const std::string& path);

// The folder part of a path ("." when it has none).
std::string DirName(std::string_view path);

}  // namespace larkspire::base
