/*
 * Reads, compares, writes, removes and copies single entries of a work tree for snapshots and
 * restores. A path below a root is first checked element by element, then turned into an open
 * descriptor of its parent folder and a last name, and the system calls that follow act on that
 * pair. States are plain strings, so callers detect a change by comparing an earlier state with a
 * new one. Comparing and replacing take the pair from the caller, who must keep the descriptor
 * open, and reach the saved copy by an ordinary path.
 */
#include "service/recovery/worktree_fs.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "base/file.h"
#include "base/path.h"
#include "base/rooted.h"
#include "base/strings.h"
#include "base/sys.h"
#include "service/core/digest.h"
#include "service/recovery/snapshot_store.h"

namespace larkspire::service {

// Splits and checks in one pass: "a//b" gives "a" and "b", while "a/../b" and "a/.GIT/x" fail
// whole. The last element is checked like the others, so a file named ".git" is refused too.
base::Result<std::vector<std::string>> relativeElements(std::string_view rel) {
  if (rel.empty() || rel.front() == '/') {
    return base::Fail(base::Errorf("{} is not a relative path", base::Quote(rel)));
  }
  std::vector<std::string> out;
  for (std::string& elem : base::SplitPath(rel)) {
    if (elem == "." || elem == "..") {
      return base::Fail(base::Errorf("{} leaves its folder", base::Quote(rel)));
    }
    if (gitFolderName(elem)) {
      return base::Fail(base::Errorf("{} lies in a Git folder", base::Quote(rel)));
    }
    if (!elem.empty()) out.push_back(std::move(elem));
  }
  if (out.empty()) return base::Fail(base::Errorf("{} names no file", base::Quote(rel)));
  return out;
}

bool gitFolderName(std::string_view elem) {
  // The whole element must match: ".GIT" does, ".gitignore" is too long.
  return elem.size() == 4 && base::ToLower(elem) == ".git";
}

base::Result<worktreeParent> openWorktreeParent(const std::string& root, std::string_view rel,
                                                bool create, mode_t folderMode) {
  // Only the check matters, the elements are dropped. It runs before the tree is opened, so with
  // create a refused path leaves no folders behind.
  TRY(relativeElements(rel));
  // No link on the way is followed, not even one that stays inside.
  const base::Root tree = TRY(base::Root::Open(root, {.Links = base::RootLinks::Never}));
  auto entry = create ? tree.EntryCreating(rel, folderMode) : tree.Entry(rel);
  if (!entry) {
    auto sys = base::As<base::SystemFailure>(entry.error());
    // Only a missing folder counts as absence, and only when none was to be made. A link or a file
    // on the way still fails, as does a root that cannot be opened.
    if (!create && sys && sys->errnum() == ENOENT) {
      return worktreeParent{base::UniqueFd(), base::BaseName(rel)};
    }
    return base::Fail(entry.error());
  }
  return worktreeParent{std::move(entry->Dir), std::move(entry->Name)};
}

base::Result<std::string> entryState(int dirFd, const std::string& name) {
  struct stat st;
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::string(kAbsentState);
    return base::Fail(base::SystemError(errno, "stat", name));
  }
  Sha256 hash;
  if (S_ISLNK(st.st_mode)) {
    hash.Update(TRY(base::sys::ReadLinkAt(dirFd, name, name)));
  } else if (S_ISREG(st.st_mode)) {
    base::UniqueFd fd = TRY(base::OpenRegularAt(dirFd, name, name));
    // Hashed piece by piece, so a large file is never held in memory whole.
    TRY(base::ReadChunks(fd.get(), name, [&](std::string_view piece) -> base::Err {
      hash.Update(piece);
      return nullptr;
    }));
  } else {
    return base::Fail(base::Errorf("{} is not a file", base::Quote(name)));
  }
  return "sha256:" + TRY(hash.HexDigest());
}

base::Result<std::string> worktreeEntryState(const std::string& root, std::string_view rel) {
  worktreeParent parent = TRY(openWorktreeParent(root, rel, false));
  // The descriptor must be tested before use: a stat through an invalid one fails with an error
  // other than ENOENT, and the absent entry would be reported as a failure.
  if (!parent.dir.valid()) return std::string(kAbsentState);
  return entryState(parent.dir.get(), parent.name);
}

namespace {

// The state of the folder name in dirFd: every entry below it with its state,
// in walk order. Special files stand by their kind alone.
base::Result<std::string> folderState(int dirFd, const std::string& name) {
  // The walk wants a path, so it gets one that starts at the open descriptor: descriptor 7 and
  // name "a" give "/proc/self/fd/7/a". It holds only while dirFd stays open.
  const std::string folder = "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
  Sha256 hash;
  // A walk that stopped halfway must fail, or the digest of a part would pass for the state of the
  // whole folder.
  TRY(base::WalkFiles(
      folder,
      [&](const std::string& rel, const std::string& abs) {
        auto state = entryState(AT_FDCWD, abs);
        hash.Update(rel);
        // No path can contain a NUL, so it marks where the path ends and the state begins. The
        // length is given because a bare "\0" literal would convert to an empty view.
        hash.Update(std::string_view("\0", 1));
        hash.Update(state ? *state : std::string("special"));
        hash.Update("\n");
        return true;
      },
      /*stopOnError=*/true));
  return std::string(kFolderStatePrefix) + "sha256:" + TRY(hash.HexDigest());
}

// A failed stat also answers false. Callers then go on to the step for files, which meets the
// error itself and reports it.
bool isFolderAt(int dirFd, const std::string& name) {
  struct stat st;
  return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

base::Result<std::string> worktreeEntryOrFolderState(const std::string& root,
                                                     std::string_view rel) {
  worktreeParent parent = TRY(openWorktreeParent(root, rel, false));
  if (!parent.dir.valid()) return std::string(kAbsentState);
  if (isFolderAt(parent.dir.get(), parent.name)) return folderState(parent.dir.get(), parent.name);
  return entryState(parent.dir.get(), parent.name);
}

// Tries the leading folders from the outermost in. For "a/b/c" with a file at "a", the answer is
// "a" and that file's state, since it has to go before "a/b/c" can be written. A missing folder
// settles it early: rel is absent.
base::Result<standingEntry> worktreeStandingEntry(const std::string& root, std::string_view rel) {
  const std::vector<std::string> elems = TRY(relativeElements(rel));
  std::string prefix;
  for (size_t i = 0; i + 1 < elems.size(); ++i) {
    prefix += (i ? "/" : "") + elems[i];
    worktreeParent parent = TRY(openWorktreeParent(root, prefix, false));
    if (!parent.dir.valid()) return standingEntry{std::string(rel), std::string(kAbsentState)};
    struct stat st;
    if (::fstatat(parent.dir.get(), parent.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return standingEntry{std::string(rel), std::string(kAbsentState)};
      return base::Fail(base::SystemError(errno, "stat", prefix));
    }
    if (!S_ISDIR(st.st_mode)) {
      return standingEntry{prefix, TRY(entryState(parent.dir.get(), parent.name))};
    }
  }
  return standingEntry{std::string(rel), TRY(worktreeEntryOrFolderState(root, rel))};
}

// Every failure gives nothing, so a caller cannot tell an unreadable place from a missing folder.
// The mask drops the file type and keeps the setuid, setgid and sticky bits along with the
// permissions.
std::optional<mode_t> worktreeFolderMode(const std::string& root, std::string_view rel) {
  auto parent = openWorktreeParent(root, rel, false);
  if (!parent || !parent->dir.valid()) return std::nullopt;
  struct stat st;
  if (::fstatat(parent->dir.get(), parent->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(st.st_mode)) {
    return std::nullopt;
  }
  return static_cast<mode_t>(st.st_mode & 07777);
}

base::Err removeWorktreeEntry(const std::string& root, std::string_view rel) {
  worktreeParent parent = TRY(openWorktreeParent(root, rel, false));
  if (!parent.dir.valid()) return nullptr;
  if (!isFolderAt(parent.dir.get(), parent.name)) {
    // An entry already gone counts as removed, so a repeated call succeeds. A link is unlinked
    // itself, not its target.
    if (::unlinkat(parent.dir.get(), parent.name.c_str(), 0) != 0 && errno != ENOENT) {
      return base::SystemError(errno, "remove", std::string(rel));
    }
    return nullptr;
  }
  // Through the descriptor of the folder that holds it: nothing on the way
  // is resolved again, and links below are removed, never followed.
  std::error_code ec;
  std::filesystem::remove_all(
      "/proc/self/fd/" + std::to_string(parent.dir.get()) + "/" + parent.name, ec);
  if (ec) return base::SystemError(ec.value(), "remove", std::string(rel));
  return nullptr;
}

base::Err makeWorktreeFolder(const std::string& root, std::string_view rel, mode_t mode) {
  worktreeParent parent = TRY(openWorktreeParent(root, rel, true, 0755));
  // Made private first, and open to its owner so that it can be opened below even when the final
  // bits, such as 0300, would forbid reading.
  if (::mkdirat(parent.dir.get(), parent.name.c_str(), 0700) != 0) {
    // Only a real folder passes as already made; a link to a folder is still an error.
    if (errno == EEXIST && isFolderAt(parent.dir.get(), parent.name)) return nullptr;
    return base::SystemError(errno, "mkdir", std::string(rel));
  }
  // Exactly the saved bits, whatever the umask.
  const base::UniqueFd made =
      TRY(base::sys::OpenAt(parent.dir.get(), parent.name,
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0, std::string(rel)));
  if (::fchmod(made.get(), mode & 07777) != 0) {
    return base::SystemError(errno, "chmod", std::string(rel));
  }
  return nullptr;
}

// The two sides differ when missing: no entry in dirFd answers false, but a missing source is an
// error the caller has to sort out.
base::Result<bool> entryHolds(int dirFd, const std::string& name, const std::string& source) {
  struct stat want;
  if (::lstat(source.c_str(), &want) != 0)
    return base::Fail(base::SystemError(errno, "stat", source));
  struct stat have;
  if (::fstatat(dirFd, name.c_str(), &have, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return false;
    return base::Fail(base::SystemError(errno, "stat", name));
  }
  // Kinds come first because a state does not tell them apart: a link to "x" and a file containing
  // just "x" have the same digest.
  if ((want.st_mode & S_IFMT) != (have.st_mode & S_IFMT)) return false;
  // Mode and size are cheap to compare and often spare hashing both files.
  if (S_ISREG(want.st_mode) &&
      ((want.st_mode & 07777) != (have.st_mode & 07777) || want.st_size != have.st_size)) {
    return false;
  }
  if (!S_ISREG(want.st_mode) && !S_ISLNK(want.st_mode)) return false;
  return TRY(entryState(AT_FDCWD, source)) == TRY(entryState(dirFd, name));
}

base::Err replaceEntryFrom(int dirFd, const std::string& name, const std::string& source,
                           mode_t newMode, bool keepMode) {
  struct stat src;
  if (::lstat(source.c_str(), &src) != 0) return base::SystemError(errno, "stat", source);
  mode_t mode = newMode & 07777;
  struct stat cur;
  if (::fstatat(dirFd, name.c_str(), &cur, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(cur.st_mode)) return base::Errorf("{} is a folder", base::Quote(name));
    // With keepMode, a newMode of 0644 over a file of 0755 gives 0755; over a link or a missing
    // entry it stays 0644.
    if (keepMode && S_ISREG(cur.st_mode)) mode = cur.st_mode & 07777;
  } else if (errno != ENOENT) {
    return base::SystemError(errno, "stat", name);
  }

  if (S_ISLNK(src.st_mode)) {
    std::string target = TRY(base::sys::ReadLinkAt(AT_FDCWD, source, source));
    return base::ReplaceWithLinkAt(dirFd, name, target, name);
  }
  if (!S_ISREG(src.st_mode)) return base::Errorf("{} is not a file", source);
  // Opened before the replacement starts, so an unreadable source fails with the target untouched.
  // A link put at source since the lstat is not followed.
  base::UniqueFd in = TRY(base::OpenRegular(source, O_NOFOLLOW));
  return base::ReplaceAt(
      dirFd, name, mode,
      [&](int out) {
        return base::ReadChunks(in.get(), source, [&](std::string_view piece) {
          return base::WriteAll(out, piece, name);
        });
      },
      name);
}

base::Result<int64_t> copyEntryInto(const std::string& source, const std::string& destination) {
  struct stat st;
  if (::lstat(source.c_str(), &st) != 0) {
    // A missing source is no failure and counts as nothing copied.
    if (errno == ENOENT) return int64_t{0};
    return base::Fail(base::SystemError(errno, "stat", source));
  }
  if (S_ISREG(st.st_mode)) {
    TRY(base::CopyFile(source, destination));
    return int64_t{1};
  }
  if (S_ISLNK(st.st_mode)) {
    std::string target = TRY(base::sys::ReadLinkAt(AT_FDCWD, source, source));
    TRY(base::sys::SymlinkAt(target, AT_FDCWD, destination, destination));
    return int64_t{1};
  }
  if (!S_ISDIR(st.st_mode)) return int64_t{0};  // FIFOs, devices, sockets hold no content

  // The copy does not take over the source folder's bits, since a read-only folder could not be
  // filled.
  TRY(base::MkdirAll(destination, 0700));
  const base::UniqueFd folder =
      TRY(base::sys::OpenAt(AT_FDCWD, source, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0, source));
  const std::vector<std::string> names = TRY(base::ListDir(folder.get(), source));
  int64_t copied = 0;
  for (const std::string& name : names) {
    // Only names found below a folder are tested; the path first passed in is the caller's to
    // check.
    if (gitFolderName(name)) continue;
    // Folders themselves are not counted: one with two files and a FIFO adds 2, an empty one 0.
    // The first failure ends the copy and leaves what was already written for the caller to
    // remove.
    copied += TRY(copyEntryInto(source + "/" + name, destination + "/" + name));
  }
  return copied;
}

}  // namespace larkspire::service
