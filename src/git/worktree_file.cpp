#include "git/worktree_file.h"

#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "base/file.h"
#include "base/path.h"
#include "base/rooted.h"
#include "base/sys.h"

namespace larkspire::git {
namespace {

// path equals root or lies below it; both are clean.
bool within(std::string_view path, std::string_view root) {
  if (path == root) return true;
  if (root == "/") return path.starts_with('/');
  return path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/';
}

// The Git layer's own errors for the refusals of a rooted resolution.
base::Err translated(base::Err err) {
  if (base::Is(err, base::PathEscapesRoot)) return PathEscapesWorktree;
  if (base::Is(err, base::NotRegularFile)) return NotARegularFile;
  if (auto sys = base::As<base::SystemFailure>(err); sys && sys->errnum() == EISDIR) {
    return PathIsDirectory;
  }
  return err;
}

// The entry rel below root: by text ".." may not climb above the root; by
// resolution linked folders on the way are followed only while they stay
// inside the work tree. The last element is left to the caller, who never
// follows it.
base::Result<base::RootEntry> worktreeEntry(std::string_view root, std::string_view rel) {
  if (root.empty()) return base::Fail(base::New("work tree root is required"));
  // The system calls below would stop at a NUL and reach another file.
  if (rel.find('\0') != std::string_view::npos || root.find('\0') != std::string_view::npos) {
    return base::Fail(PathEscapesWorktree);
  }
  const std::string cleanRoot = base::CleanPath(root);
  const std::string full = base::JoinPath(cleanRoot, rel);
  if (!within(full, cleanRoot)) return base::Fail(PathEscapesWorktree);
  if (full == cleanRoot) return base::Fail(PathIsDirectory);

  auto tree = base::Root::Open(cleanRoot);
  if (!tree) return base::Fail(tree.error());
  auto entry = tree->Entry(full.substr(cleanRoot == "/" ? 1 : cleanRoot.size() + 1));
  if (!entry) return base::Fail(translated(entry.error()));
  return std::move(*entry);
}

// Shared by ReadWorktreeFile and ReadWorktreeHead: cut is false when a file
// above limit is refused, true when only its first limit bytes are read.
base::Result<WorktreeFile> readWorktree(std::string_view root, std::string_view rel, int64_t limit,
                                        bool cut) {
  limit = std::max<int64_t>(limit, 0);
  auto entry = worktreeEntry(root, rel);
  if (!entry) return base::Fail(entry.error());
  const std::string& full = entry->Path;
  auto st = entry->Lstat();
  if (!st) return base::Fail(st.error());
  if (S_ISDIR(st->st_mode)) return base::Fail(PathIsDirectory);

  WorktreeFile file;
  if (S_ISLNK(st->st_mode)) {
    if (!cut && st->st_size > limit) return base::Fail(FileTooLarge);
    auto target = entry->ReadLink();
    if (!target) return base::Fail(target.error());
    file.Link = true;
    file.Size = static_cast<int64_t>(target->size());
    file.Bytes = std::move(*target);
    if (cut && file.Bytes.size() > static_cast<size_t>(limit)) file.Bytes.resize(limit);
    return file;
  }
  if (!S_ISREG(st->st_mode)) return base::Fail(NotARegularFile);

  // Opened without following and without blocking: the entry may have been
  // swapped for a link or a FIFO since it was looked at.
  auto fd = entry->OpenRegular();
  if (!fd) return base::Fail(translated(fd.error()));
  st = base::sys::Fstat(fd->get(), full);
  if (!st) return base::Fail(st.error());
  if (!cut && st->st_size > limit) return base::Fail(FileTooLarge);

  // Read up to the cap even when the file grew since it was measured.
  auto bytes = base::ReadUpTo(fd->get(), static_cast<size_t>(limit), full);
  if (!bytes) return base::Fail(bytes.error());
  file.Bytes = std::move(*bytes);
  file.Executable = (st->st_mode & S_IXUSR) != 0;
  file.Size = st->st_size;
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

base::Err CheckWorktreePath(std::string_view root, std::string_view rel) {
  auto entry = worktreeEntry(root, rel);
  if (entry) return nullptr;
  const base::Err& err = entry.error();
  if (base::Is(err, PathEscapesWorktree) || base::Is(err, base::LinkNotFollowed)) return err;
  return nullptr;
}

base::Err ReplaceWorktreeFile(std::string_view root, std::string_view rel, std::string_view data) {
  auto entry = worktreeEntry(root, rel);
  if (!entry) return entry.error();
  auto st = entry->Lstat();
  if (!st) return st.error();
  if (S_ISDIR(st->st_mode)) return PathIsDirectory;
  if (!S_ISREG(st->st_mode)) return NotARegularFile;
  // The replacement is renamed over the entry itself: a link put there
  // meanwhile is replaced, never written through.
  return entry->Write(data, st->st_mode & 0777);
}

}  // namespace larkspire::git
