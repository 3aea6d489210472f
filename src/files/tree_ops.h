#pragma once

// Entry operations of the file root on folders held open: each acts on one
// name inside a folder descriptor and never follows a link standing at that
// name (except where it says so, for imports from outside the root).

#include <sys/stat.h>

#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "base/context.h"
#include "base/error.h"

namespace larkspire::files {

// The errno of a system failure in err's chain, or 0.
int ErrnoOf(const base::Err& err);

// Whether a and b describe the same file (device and inode).
inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The entry name in dirFd as it stands (a link looked at, not followed).
base::Result<struct stat> LstatAt(int dirFd, const std::string& name, const std::string& what);

// Whether the folder open on dirFd is the folder ancestor or lies below it,
// by identity (device and inode), however links led there.
base::Result<bool> SameOrBelow(int dirFd, const struct stat& ancestor);

// A free name for name in the folder dirFd: name itself, "stem copy.ext",
// then "stem copy N.ext" for N = 2, 3, …; a folder's name is never split.
// A name in taken counts as used; an entry is looked at without following it.
base::Result<std::string> UniqueDestination(int dirFd, const std::string& name, bool folder,
                                            const std::set<std::string>& taken);

// Renames the entry from in fromDir to to in toDir; with noReplace an
// existing entry at to makes it fail with Exists instead of being replaced.
base::Err RenameEntry(int fromDir, const std::string& from, int toDir, const std::string& to,
                      bool noReplace, const std::string& what);

// Removes the entry name in dirFd with everything below it; a link is
// removed itself. An entry that is already gone counts as removed.
base::Err RemoveAll(const base::Context& ctx, int dirFd, const std::string& name,
                    const std::string& what);

// Copies the entry srcName of srcDir to dstName in dstDir, which must not
// exist: links as links, folders with their entries, regular files in
// 128 KiB pieces; permission bits and modification times are kept. Other
// kinds of file are InvalidPath. A failure leaves what was made to the caller.
base::Err CopyEntry(const base::Context& ctx, int srcDir, const std::string& srcName, int dstDir,
                    const std::string& dstName, const std::string& what);

// What one imported item has been through: the resolved source paths read,
// and the folders the import made (never read back into themselves).
struct ImportVisits {
  std::set<std::string> sources;
  std::set<std::pair<dev_t, ino_t>> made;
};

// Copies the file or folder at the absolute path source, links followed, to
// dstName in dstDir: folders 0755 without their ".git" entries, files 0644.
// Dangling links, things neither file nor folder and sources already read
// are passed over.
base::Err ImportEntry(const base::Context& ctx, const std::string& source, int dstDir,
                      const std::string& dstName, ImportVisits& visits);

}  // namespace larkspire::files
