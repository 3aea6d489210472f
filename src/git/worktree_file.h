#pragma once

// Reading work-tree files safely: the path stays inside the work tree even
// through linked folders, a symbolic link is shown as a link (its target
// text, as git stores it), FIFOs and devices are refused, and every read is
// capped.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace larkspire::git {

struct WorktreeFile {
  std::string Bytes;  // the content, or the link's target for a symbolic link
  bool Link = false;  // the path is a symbolic link
  bool Executable = false;
  int64_t Size = 0;  // the size on disk (the target's length for a link)
};

// Fixed errors callers compare by identity.
inline const base::Err PathEscapesWorktree = base::New("path escapes work tree");
inline const base::Err PathIsDirectory = base::New("path is a directory");
inline const base::Err NotARegularFile = base::New("not a regular file");
inline const base::Err FileTooLarge = base::New("file too large");

// Reads rel (relative to the work-tree root) when it holds at most maxBytes.
// Executable is the owner's execute bit (never set for a link). A path that
// does not exist fails with a system error (ENOENT).
base::Result<WorktreeFile> ReadWorktreeFile(std::string_view root, std::string_view rel,
                                            int64_t maxBytes);

// The first maxBytes at most of rel, whatever its size, under the same rules
// (for sniffing a file's kind from its start). Size is the whole size.
base::Result<WorktreeFile> ReadWorktreeHead(std::string_view root, std::string_view rel,
                                            int64_t maxBytes);

// Fails with PathEscapesWorktree (or base::LinkNotFollowed for a loop or a
// magic link) when rel, by text or through a linked folder on the way, leads
// out of root; a folder that does not exist leads nowhere and passes.
base::Err CheckWorktreePath(std::string_view root, std::string_view rel);

// Replaces the regular file rel below root (reached as the readers reach it)
// with data, keeping its permission bits: written to a temporary file in the
// same folder, flushed and renamed over it. A link, folder or special file
// there is refused, and nothing is ever written through a link.
base::Err ReplaceWorktreeFile(std::string_view root, std::string_view rel, std::string_view data);

}  // namespace larkspire::git
