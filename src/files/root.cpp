/*
 * Turns relative paths into a folder held open plus one name in it, and lists, creates, renames or
 * deletes through that descriptor. The operations check the context first, clean their paths with
 * CheckRel, and then go through folder, entry or folderMaking. These three turn resolution errors
 * into the named failures and have outsideGit check where links really led. Open sets the path as
 * given, the resolved path and the rooted handle, and the const methods share them without
 * changing them.
 */
#include "files/root.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "base/sys.h"
#include "base/time.h"
#include "files/paths.h"
#include "files/tree_ops.h"
#include "pinyin/text.h"

namespace larkspire::files {
namespace {

// A resolution failure as a named failure where one fits.
base::Err resolveFailure(const base::Err& err, const base::Err& notFolder) {
  if (base::Is(err, base::PathEscapesRoot)) return Outside;
  // A file where a folder was needed means different things to callers, so they choose its
  // failure: List gives InvalidPath, while Create and Rename give NotFound. Other errors, such as
  // a refused permission, pass through unchanged.
  switch (ErrnoOf(err)) {
    case ENOENT:
      return NotFound;
    case ENOTDIR:
      return notFolder;
    default:
      return err;
  }
}

// The listing order: folders first, then by name ignoring case, then by the
// exact bytes.
struct listed {
  model::FileEntry entry;
  // Kept beside the entry so that the name is lowered once per row and not in each comparison of
  // the sort.
  std::string lower;
};

// The exact bytes decide only between names equal but for case: "a" comes before "B", and "README"
// before "readme".
bool listedBefore(const listed& a, const listed& b) {
  if (a.entry.Dir != b.entry.Dir) return a.entry.Dir;
  if (a.lower != b.lower) return a.lower < b.lower;
  return a.entry.Name < b.entry.Name;
}

}  // namespace

base::Result<Root> Root::Open(const base::Context& ctx, std::string_view dir) {
  if (auto err = ctx.Err()) return base::Fail(err);
  if (base::TrimSpace(dir).empty()) return base::Fail(InvalidPath);
  const std::string abs = TRY(base::AbsPath(dir));
  // The flags are 0, so a link to a folder is accepted as the root.
  const struct stat st = TRY(base::sys::FstatAt(AT_FDCWD, abs, 0, abs));
  if (!S_ISDIR(st.st_mode)) return base::Fail(InvalidPath);
  // The kernel names descriptors by their resolved paths, so outsideGit needs this form; the path
  // as given stays in dir_.
  std::string real = TRY(base::EvalSymlinks(abs));
  base::Root fs = TRY(base::Root::Open(abs));
  return Root(abs, std::move(real), std::move(fs));
}

// Catches links that a check of the path's text cannot see. With the root at /r and a descriptor
// on /r/.git/hooks, the rest is ".git/hooks" and its first element is refused. Elements of the
// root's own path are not looked at.
base::Err Root::outsideGit(int fd) const {
  // Where the descriptor really leads, as the kernel names it; without
  // /proc the check by text is all there is.
  auto where = base::sys::ReadLinkAt(AT_FDCWD, "/proc/self/fd/" + std::to_string(fd), "fd");
  // The root itself must leave here: it has nothing after its own length, and the substr below
  // would throw.
  if (!where || !PathInside(real_, *where) || *where == real_) return nullptr;
  for (const std::string& elem : base::SplitPath(where->substr(real_.size() + 1))) {
    if (IsGitName(elem)) return InsideGit;
  }
  return nullptr;
}

base::Result<base::UniqueFd> Root::folder(const std::string& rel,
                                          const base::Err& notFolder) const {
  // O_DIRECTORY makes the open fail with ENOTDIR on anything but a folder, which resolveFailure
  // then turns into notFolder.
  auto fd = fs_.OpenFollowing(rel, O_RDONLY | O_DIRECTORY);
  if (!fd) return base::Fail(resolveFailure(fd.error(), notFolder));
  TRY(outsideGit(fd->get()));
  return std::move(*fd);
}

// Only the folder holding the entry is opened and checked. The last name is not followed, so
// Rename and Delete act on a link itself, even one that leads outside.
base::Result<base::RootEntry> Root::entry(const std::string& rel) const {
  auto e = fs_.Entry(rel);
  if (!e) return base::Fail(resolveFailure(e.error(), NotFound));
  TRY(outsideGit(e->Dir.get()));
  return std::move(*e);
}

base::Result<model::FileListing> Root::List(const base::Context& ctx, std::string_view dir,
                                            int64_t limit) const {
  if (auto err = ctx.Err()) return base::Fail(err);
  const std::string rel = TRY(CheckRel(dir));
  const base::UniqueFd fd = TRY(folder(rel, InvalidPath));
  const std::string what = base::JoinPath(dir_, rel);
  std::vector<listed> rows;
  for (std::string& name : TRY(base::ListDir(fd.get(), what))) {
    if (auto err = ctx.Err()) return base::Fail(err);
    if (name == ".git") continue;
    struct stat st;
    if (::fstatat(fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
    listed row;
    row.entry.Path = JoinRel(rel, name);
    row.entry.Symlink = S_ISLNK(st.st_mode);
    row.entry.Dir = S_ISDIR(st.st_mode);
    if (row.entry.Symlink) {
      struct stat target;  // what it points at, only to tell a folder
      // This call follows the link, also out of the root, but takes only the type from it. A
      // dangling link fails here and counts as no folder.
      row.entry.Dir = ::fstatat(fd.get(), name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode);
    }
    row.entry.Size = st.st_size;
    row.entry.ModTime = base::Time::FromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    row.lower = pinyin::Lower(name);
    // Moved only now, because the path, both stat calls and the lowered form above still read
    // name.
    row.entry.Name = std::move(name);
    rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), listedBefore);
  // The limit is applied after the sort, so the rows kept are the first in listing order and not
  // whichever the system returned first. Exactly limit rows are not marked Truncated.
  if (limit < 1 || limit > kMaxListing) limit = kMaxListing;
  model::FileListing out;
  out.Path = rel;
  if (rows.size() > static_cast<size_t>(limit)) {
    rows.resize(static_cast<size_t>(limit));
    out.Truncated = true;
  }
  out.Entries.reserve(rows.size());
  for (listed& row : rows) out.Entries.push_back(std::move(row.entry));
  return out;
}

base::Result<base::UniqueFd> Root::folderMaking(const std::string& rel,
                                                std::vector<std::string>& made) const {
  // A Git folder is never made, nor anything below one.
  for (const std::string& elem : base::SplitPath(rel)) {
    if (IsGitName(elem)) return base::Fail(InsideGit);
  }
  base::UniqueFd fd = TRY(folder("", NotFound));
  std::string at;
  for (const std::string& elem : base::SplitPath(rel)) {
    const std::string next = JoinRel(at, elem);
    auto sub = folder(next, NotFound);
    // NotFound alone is not enough to make a folder: folder also returns it for a plain file or a
    // dangling link. LstatAt finds those, so nothing is made and NotFound goes back to the caller.
    if (!sub && base::Is(sub.error(), NotFound) && !LstatAt(fd.get(), elem, next)) {
      // Nothing of that name: a folder of our own, made in the one just checked.
      TRY(base::sys::MkdirAt(fd.get(), elem, 0755, base::JoinPath(dir_, next)));
      // Noted before the folder is opened again, so that Create can remove it even if that open
      // fails.
      made.push_back(next);
      // Opened through folder like an existing one, so the new folder passes the same checks
      // before anything is made in it.
      sub = folder(next, NotFound);
    }
    if (!sub) return base::Fail(sub.error());
    fd = std::move(*sub);
    at = next;
  }
  return fd;
}

base::Err Root::Create(const base::Context& ctx, std::string_view path, bool dir) const {
  if (auto err = ctx.Err()) return err;
  const std::string rel = TRY(CheckRel(path));
  if (rel.empty()) return InvalidPath;
  std::vector<std::string> made;
  // The steps run in a lambda so that each early return, those of TRY included, still reaches the
  // removal of made folders below.
  base::Err err = [&]() -> base::Err {
    const base::UniqueFd parent = TRY(folderMaking(ParentOf(rel), made));
    const std::string name = NameOf(rel);
    const std::string what = base::JoinPath(dir_, rel);
    // Looks at the name without following it, so a dangling link counts as taken.
    auto st = LstatAt(parent.get(), name, what);
    if (st) return Exists;
    if (ErrnoOf(st.error()) != ENOENT) return st.error();
    if (dir) {
      base::Err mk = base::sys::MkdirAt(parent.get(), name, 0755, what);
      return ErrnoOf(mk) == EEXIST ? Exists : mk;
    }
    auto fd =
        base::sys::OpenAt(parent.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644, what);
    if (!fd) return ErrnoOf(fd.error()) == EEXIST ? Exists : fd.error();
    return base::sys::Close(*fd, what);
  }();
  if (err) {
    // Leave the tree as it was: the folders made on the way go again, the
    // innermost first (each is empty unless someone wrote into it meanwhile,
    // and then it stays).
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
      if (auto e = fs_.Entry(*it))
        (void)base::sys::UnlinkAt(e->Dir.get(), e->Name, AT_REMOVEDIR, *it);
    }
  }
  return err;
}

base::Result<std::string> Root::Rename(const base::Context& ctx, std::string_view from,
                                       std::string_view to) const {
  if (auto err = ctx.Err()) return base::Fail(err);
  const std::string src = TRY(CheckRel(from));
  const std::string dst = TRY(CheckRel(to));
  if (src.empty() || dst.empty()) return base::Fail(InvalidPath);
  const base::RootEntry source = TRY(entry(src));
  const struct stat st = TRY(source.Lstat());
  const base::UniqueFd parent = TRY(folder(ParentOf(dst), NotFound));
  const std::string name = NameOf(dst);
  const std::string what = base::JoinPath(dir_, dst);
  const struct stat srcDir = TRY(base::sys::Fstat(source.Dir.get(), source.Path));
  const struct stat dstDir = TRY(base::sys::Fstat(parent.get(), what));
  // Folders are compared by identity and not by text, since links can give one folder several
  // paths. Renaming "a" to "a/" ends here and does not fail with Exists.
  if (SameFile(srcDir, dstDir) && source.Name == name) return dst;  // the very same entry
  // Without this a folder could be moved into itself. The open parent is checked, so a path
  // through a link to the folder is caught too.
  if (S_ISDIR(st.st_mode) && TRY(SameOrBelow(parent.get(), st))) return base::Fail(InvalidPath);
  // A target that is the source itself under another spelling of its name
  // (a case-insensitive volume) is renamed over; anything else is taken.
  bool sameEntry = false;
  if (auto existing = LstatAt(parent.get(), name, what)) {
    if (!SameFile(*existing, st)) return base::Fail(Exists);
    sameEntry = true;
  } else if (ErrnoOf(existing.error()) != ENOENT) {
    return base::Fail(existing.error());
  }
  TRY(RenameEntry(source.Dir.get(), source.Name, parent.get(), name, !sameEntry, what));
  return dst;
}

base::Err Root::Delete(const base::Context& ctx, const std::vector<std::string>& paths) const {
  if (auto err = ctx.Err()) return err;
  if (paths.empty()) return InvalidPath;
  std::vector<base::RootEntry> targets;
  for (const std::string& path : paths) {
    const std::string rel = TRY(CheckRel(path));
    if (rel.empty()) return InvalidPath;
    base::RootEntry e = TRY(entry(rel));
    // Entry does not prove that the last name exists. Asking here makes a missing one fail the
    // batch before the first removal.
    if (auto st = e.Lstat(); !st) return st.error();
    targets.push_back(std::move(e));
  }
  // The folders found above are still held open, so no path is resolved a second time. A failure
  // or an ended context stops here, and the entries already removed stay removed.
  for (const base::RootEntry& e : targets) {
    if (auto err = ctx.Err()) return err;
    TRY(RemoveAll(ctx, e.Dir.get(), e.Name, e.Path));
  }
  return nullptr;
}

base::Result<git::Runner> Root::runnerHere(const git::Runner& git) const {
  if (base::TrimSpace(git.Path).empty()) return base::Fail(InvalidPath);
  // A copy, so the caller's runner keeps its own folder; the other settings carry over.
  git::Runner here = git;
  here.Dir = dir_;
  return here;
}

}  // namespace larkspire::files
