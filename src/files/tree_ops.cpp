/*
 * Copies, imports, renames and removes entries by name relative to open folder descriptors, going
 * down trees by recursion. Each level opens its folder and hands that descriptor to the next, so a
 * path swapped further up cannot redirect the work. The path strings passed along as what serve
 * for error messages. Copying and importing share createFilled for regular files, and both expect
 * a destination name that is still free. ImportEntry also carries ImportVisits through the
 * recursion, which keeps links from sending it round in circles.
 */
#include "files/tree_ops.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "base/fd.h"
#include "base/file.h"
#include "base/path.h"
#include "base/sys.h"
#include "files/paths.h"
#include "files/root.h"

namespace larkspire::files {
namespace {

constexpr size_t kCopyChunk = 128 << 10;
// With O_NOFOLLOW, a link put in a folder's place after it was looked at makes the open fail
// instead of being followed.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
// Far more folders than any path holds: a walk up that goes on is a loop.
constexpr int kMaxDepth = 4096;

// Copies fd in to fd out in pieces, checking ctx before each.
base::Err copyData(const base::Context& ctx, int in, int out, const std::string& what) {
  std::vector<char> buf(kCopyChunk);
  for (;;) {
    if (auto err = ctx.Err()) return err;
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0) {
      // An interrupted read has taken no data; going round again also gives the context another
      // check.
      if (errno == EINTR) continue;
      return base::SystemError(errno, "read", what);
    }
    if (n == 0) return nullptr;
    TRY(base::WriteAll(out, std::string_view(buf.data(), static_cast<size_t>(n)), what));
  }
}

// Sets both times of the entry name in dirFd to mtime.
base::Err setTimes(int dirFd, const std::string& name, const struct timespec& mtime,
                   const std::string& what) {
  // The first element is the access time, the second the modification time.
  const struct timespec times[2] = {mtime, mtime};
  if (::utimensat(dirFd, name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    return base::SystemError(errno, "utimes", what);
  }
  return nullptr;
}

// A new file name in dirFd, created exclusively (nothing standing there, a
// link included) and filled from in; removed again when filling fails.
base::Err createFilled(const base::Context& ctx, int in, int dirFd, const std::string& name,
                       mode_t mode, const std::string& what) {
  // A failure here returns at once, before the cleanup below, so a file that already stood at the
  // name is not removed.
  base::UniqueFd out =
      TRY(base::sys::OpenAt(dirFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode, what));
  base::Err err = copyData(ctx, in, out.get(), what);
  // Closed explicitly because some file systems report a failed write only then; such a file must
  // not count as complete.
  if (!err) err = base::sys::Close(out, what);
  if (err) {
    out.reset();
    ::unlinkat(dirFd, name.c_str(), 0);
  }
  return err;
}

}  // namespace

// 0 is no real error number, so callers can compare the result with ENOENT without first asking
// what kind of error they hold.
int ErrnoOf(const base::Err& err) {
  auto sys = base::As<base::SystemFailure>(err);
  return sys ? sys->errnum() : 0;
}

base::Result<struct stat> LstatAt(int dirFd, const std::string& name, const std::string& what) {
  return base::sys::FstatAt(dirFd, name, AT_SYMLINK_NOFOLLOW, what);
}

base::Result<bool> SameOrBelow(int dirFd, const struct stat& ancestor) {
  // O_PATH: folders above may be open to search but not to read.
  constexpr int kUp = O_PATH | O_DIRECTORY;
  // Opening "." gives the walk a descriptor of its own; the caller's dirFd stays open and
  // unchanged.
  base::UniqueFd cur = TRY(base::sys::OpenAt(dirFd, ".", kUp, 0, "."));
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    const struct stat st = TRY(base::sys::Fstat(cur.get(), "."));
    // Compared before the first step up, so the ancestor itself counts as well as the folders
    // below it.
    if (SameFile(st, ancestor)) return true;
    base::UniqueFd up = TRY(base::sys::OpenAt(cur.get(), "..", kUp, 0, ".."));
    const struct stat upSt = TRY(base::sys::Fstat(up.get(), ".."));
    // At the top ".." leads back to the same folder, which is how the walk knows it has run out of
    // parents.
    if (SameFile(upSt, st)) return false;  // the top of the file system
    cur = std::move(up);
  }
  return false;
}

// The last dot splits the name: "a.tar.gz" gives "a.tar copy.gz", then "a.tar copy 2.gz". A
// leading dot does not split, so ".profile" becomes ".profile copy". The answer holds only for the
// moment of the look, so whoever creates the entry still has to refuse an existing one.
base::Result<std::string> UniqueDestination(int dirFd, const std::string& name, bool folder,
                                            const std::set<std::string>& taken) {
  std::string stem = name, ext;
  if (!folder) {
    auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
      stem = name.substr(0, dot);
      ext = name.substr(dot);
    }
  }
  for (int64_t n = 0;; ++n) {
    std::string candidate = name;
    if (n == 1) candidate = stem + " copy" + ext;
    if (n > 1) candidate = stem + " copy " + std::to_string(n) + ext;
    if (taken.contains(candidate)) continue;
    auto st = LstatAt(dirFd, candidate, candidate);
    if (st) continue;
    // An error other than "not there" says nothing about whether the name is free, and trying
    // further names could go on for ever.
    if (ErrnoOf(st.error()) != ENOENT) return base::Fail(st.error());
    return candidate;
  }
}

base::Err RenameEntry(int fromDir, const std::string& from, int toDir, const std::string& to,
                      bool noReplace, const std::string& what) {
  if (noReplace) {
    // The kernel checks the target and renames in one step, so an entry appearing at the last
    // moment is not replaced.
    if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0)
      return nullptr;
    if (errno == EEXIST) return Exists;
    // Only a file system without the flag falls back; the caller looked first.
    if (errno != EINVAL && errno != ENOSYS) return base::SystemError(errno, "rename", what);
  }
  return base::sys::RenameAt(fromDir, from, toDir, to, what);
}

base::Err RemoveAll(const base::Context& ctx, int dirFd, const std::string& name,
                    const std::string& what) {
  auto st = LstatAt(dirFd, name, what);
  if (!st) return ErrnoOf(st.error()) == ENOENT ? nullptr : st.error();
  int flags = 0;
  // The status comes from the entry itself, so a link to a folder is not a directory here and goes
  // to the plain unlink below.
  if (S_ISDIR(st->st_mode)) {
    base::UniqueFd dir = TRY(base::sys::OpenAt(dirFd, name, kDirFlags, 0, what));
    for (const std::string& child : TRY(base::ListDir(dir.get(), what))) {
      if (auto err = ctx.Err()) return err;
      TRY(RemoveAll(ctx, dir.get(), child, what + "/" + child));
    }
    // A folder needs this flag and must be empty, which is why its children go first.
    flags = AT_REMOVEDIR;
  }
  base::Err err = base::sys::UnlinkAt(dirFd, name, flags, what);
  // Something else may have removed the entry since it was looked at; the aim is reached all the
  // same.
  return ErrnoOf(err) == ENOENT ? nullptr : err;
}

base::Err CopyEntry(const base::Context& ctx, int srcDir, const std::string& srcName, int dstDir,
                    const std::string& dstName, const std::string& what) {
  if (auto err = ctx.Err()) return err;
  const struct stat st = TRY(LstatAt(srcDir, srcName, what));
  // Only the nine rwx bits are carried over; set-user-ID, set-group-ID and sticky bits are
  // dropped.
  const mode_t perm = st.st_mode & 0777;
  if (S_ISLNK(st.st_mode)) {
    // The target text is copied as it stands, so a relative link is read from its new folder.
    const std::string target = TRY(base::sys::ReadLinkAt(srcDir, srcName, what));
    return base::sys::SymlinkAt(target, dstDir, dstName, what);
  }
  if (S_ISDIR(st.st_mode)) {
    base::UniqueFd src = TRY(base::sys::OpenAt(srcDir, srcName, kDirFlags, 0, what));
    // Open to the owner while it fills; the source's bits afterwards.
    TRY(base::sys::MkdirAt(dstDir, dstName, perm | 0700, what));
    base::UniqueFd dst = TRY(base::sys::OpenAt(dstDir, dstName, kDirFlags, 0, what));
    for (const std::string& child : TRY(base::ListDir(src.get(), what))) {
      TRY(CopyEntry(ctx, src.get(), child, dst.get(), child, what + "/" + child));
    }
    // Takes away the owner bits the source lacked. For 0555 the folder was made 0755; 0700 & ~0555
    // is 0200, and clearing that gives 0555. Starting from the folder's actual mode keeps bits
    // cleared by the umask cleared.
    if ((perm & 0700) != 0700) {
      const struct stat made = TRY(base::sys::Fstat(dst.get(), what));
      TRY(base::sys::Fchmod(dst.get(), made.st_mode & 0777 & ~(0700 & ~perm), what));
    }
    // Set last, because adding children changes the folder's modification time.
    return setTimes(dstDir, dstName, st.st_mtim, what);
  }
  // Refused before any open, since opening a FIFO could block.
  if (!S_ISREG(st.st_mode)) return InvalidPath;
  base::UniqueFd in = TRY(base::OpenRegularAt(srcDir, srcName, what));
  TRY(createFilled(ctx, in.get(), dstDir, dstName, perm, what));
  return setTimes(dstDir, dstName, st.st_mtim, what);
}

base::Err ImportEntry(const base::Context& ctx, const std::string& source, int dstDir,
                      const std::string& dstName, ImportVisits& visits) {
  if (auto err = ctx.Err()) return err;
  auto real = base::EvalSymlinks(source);
  if (!real) return base::IsNotExist(real.error()) ? nullptr : real.error();
  // Entered before reading, so a link to a folder already being read ends here. Two links to one
  // file likewise import it once, under the name met first.
  if (!visits.sources.insert(*real).second) return nullptr;
  const struct stat st = TRY(base::sys::FstatAt(AT_FDCWD, *real, 0, source));
  if (S_ISDIR(st.st_mode)) {
    // A link back into what this import made would copy it into itself.
    if (visits.made.contains({st.st_dev, st.st_ino})) return nullptr;
    base::UniqueFd src = TRY(base::sys::OpenAt(AT_FDCWD, *real, O_RDONLY | O_DIRECTORY, 0, source));
    TRY(base::sys::MkdirAt(dstDir, dstName, 0755, dstName));
    base::UniqueFd dst = TRY(base::sys::OpenAt(dstDir, dstName, kDirFlags, 0, dstName));
    const struct stat made = TRY(base::sys::Fstat(dst.get(), dstName));
    // Recorded before the children are read, since one of them may be a link leading to this very
    // folder. Device and inode identify it whatever path led there.
    visits.made.insert({made.st_dev, made.st_ino});
    for (const std::string& child : TRY(base::ListDir(src.get(), source))) {
      // Applies to entries found inside a folder; the name of the item first passed in is not
      // checked here.
      if (IsGitName(child)) continue;
      // The child is appended to the resolved path and resolved again in the call, as it may
      // itself be a link.
      TRY(ImportEntry(ctx, *real + "/" + child, dst.get(), child, visits));
    }
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) return nullptr;
  base::UniqueFd in = TRY(base::OpenRegular(*real));
  return createFilled(ctx, in.get(), dstDir, dstName, 0644, source);
}

}  // namespace larkspire::files
