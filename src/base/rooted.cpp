#include "base/rooted.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <deque>
#include <utility>

#include "base/file.h"
#include "base/path.h"
#include "base/sys.h"

namespace larkspire::base {
namespace {

// As many links as the kernel follows in one resolution.
constexpr int kMaxLinks = 40;
// openat2 gives EAGAIN when a rename elsewhere raced a ".."; tried again.
constexpr int kMaxRetries = 16;
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY;

int errnoOf(const Err& err) {
  auto sys = As<SystemFailure>(err);
  return sys ? sys->errnum() : 0;
}

// The elements of rel, "" and "." left out; ".." (which could climb), an
// absolute path and a NUL byte (the kernel would read a shorter path) refused.
Result<std::vector<std::string>> elementsOf(std::string_view rel, const std::string& what) {
  if (rel.starts_with('/') || rel.find('\0') != std::string_view::npos) {
    return Fail(Wrapf(PathEscapesRoot, "{}", what));
  }
  std::vector<std::string> out;
  for (std::string& elem : SplitPath(rel)) {
    if (elem == "..") return Fail(Wrapf(PathEscapesRoot, "{}", what));
    if (!elem.empty() && elem != ".") out.push_back(std::move(elem));
  }
  return out;
}

std::string joined(const std::vector<std::string>& elems, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += '/';
    out += elems[i];
  }
  return out;
}

// Links on /proc (fd/N, cwd, root, exe) jump without a path: never followed.
bool onProcfs(int fd) {
  struct statfs fs;
  return ::fstatfs(fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

bool probeKernel() {
  auto fd = sys::OpenAt2(AT_FDCWD, ".", O_PATH | O_DIRECTORY,
                         RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS, ".");
  if (fd) return true;
  // Missing (ENOSYS), too old for these flags (EINVAL, E2BIG), or hidden by a
  // sandbox (EPERM). Anything else means the kernel understood the call.
  const int e = errnoOf(fd.error());
  return e != ENOSYS && e != EINVAL && e != E2BIG && e != EPERM;
}

}  // namespace

bool KernelResolvesBeneath() {
  static const bool has = probeKernel();
  return has;
}

// ---- entries ----

Result<struct stat> RootEntry::Lstat() const {
  return sys::FstatAt(Dir.get(), Name, AT_SYMLINK_NOFOLLOW, Path);
}

Result<UniqueFd> RootEntry::OpenRegular() const {
  return OpenRegularAt(Dir.get(), Name, Path);
}

Result<std::string> RootEntry::ReadLink() const {
  return sys::ReadLinkAt(Dir.get(), Name, Path);
}

Err RootEntry::Write(std::string_view data, mode_t mode) const {
  return WriteFileAt(Dir.get(), Name, data, mode, Path);
}

Err RootEntry::Remove() const {
  return sys::UnlinkAt(Dir.get(), Name, 0, Path);
}

// ---- the root ----

Result<Root> Root::Open(const std::string& dir, RootOptions options) {
  if (dir.empty()) return Fail(New("root folder is required"));
  if (options.Resolver == RootResolver::Auto) {
    options.Resolver = KernelResolvesBeneath() ? RootResolver::Kernel : RootResolver::Walk;
  }
  UniqueFd fd = TRY(sys::OpenAt(AT_FDCWD, dir, kDirFlags, 0, dir));
  return Root(std::move(fd), dir, options);
}

Result<UniqueFd> Root::openDir(const std::vector<std::string>& elems,
                               const std::string& what) const {
  if (elems.empty()) return sys::OpenAt(fd_.get(), ".", kDirFlags, 0, path_);
  if (options_.Resolver == RootResolver::Kernel) {
    auto fd = kernelOpen(elems, kDirFlags, what);
    // A sandbox may take openat2 away after the probe: walk instead.
    if (fd || errnoOf(fd.error()) != ENOSYS) return fd;
  }
  return walkOpenDir(elems, what);
}

Result<UniqueFd> Root::kernelOpen(const std::vector<std::string>& elems, int flags,
                                  const std::string& what) const {
  uint64_t resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  if (options_.Links == RootLinks::Never) resolve |= RESOLVE_NO_SYMLINKS;
  const std::string rel = joined(elems, elems.size());
  for (int attempt = 0;; ++attempt) {
    auto fd = sys::OpenAt2(fd_.get(), rel, flags, resolve, what);
    if (fd) return fd;
    switch (errnoOf(fd.error())) {
      case EXDEV:
        return Fail(Wrapf(PathEscapesRoot, "{}", what));
      case ELOOP:
        return Fail(Wrapf(LinkNotFollowed, "{}", what));
      case EAGAIN:
        if (attempt < kMaxRetries) continue;
        [[fallthrough]];
      default:
        return fd;
    }
  }
}

Result<UniqueFd> Root::walkOpenDir(const std::vector<std::string>& elems,
                                   const std::string& what) const {
  // The folders walked through, the root first: ".." in a link target goes
  // back one, and never past the root.
  std::vector<UniqueFd> stack;
  stack.push_back(TRY(sys::OpenAt(fd_.get(), ".", kDirFlags, 0, path_)));
  std::deque<std::string> todo(elems.begin(), elems.end());
  int links = 0;
  while (!todo.empty()) {
    const std::string elem = std::move(todo.front());
    todo.pop_front();
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      if (stack.size() == 1) return Fail(Wrapf(PathEscapesRoot, "{}", what));
      stack.pop_back();
      continue;
    }
    const int dir = stack.back().get();
    auto next = sys::OpenAt(dir, elem, kDirFlags | O_NOFOLLOW, 0, what);
    if (next) {
      stack.push_back(std::move(*next));
      continue;
    }
    const int e = errnoOf(next.error());
    if (e != ELOOP && e != ENOTDIR) return Fail(next.error());
    // Either a link, to be followed by the rules, or not a folder at all.
    auto target = sys::ReadLinkAt(dir, elem, what);
    if (!target) {
      if (errnoOf(target.error()) == EINVAL) return Fail(SystemError(ENOTDIR, "open", what));
      return Fail(target.error());
    }
    if (options_.Links == RootLinks::Never || onProcfs(dir) || ++links > kMaxLinks) {
      return Fail(Wrapf(LinkNotFollowed, "{}", what));
    }
    if (target->starts_with('/')) return Fail(Wrapf(PathEscapesRoot, "{}", what));
    if (target->empty()) return Fail(SystemError(ENOENT, "open", what));
    // The target's elements come next, in order, before the rest of the path.
    const std::vector<std::string> parts = SplitPath(*target);
    todo.insert(todo.begin(), parts.begin(), parts.end());
  }
  return std::move(stack.back());
}

Result<UniqueFd> Root::walkOpenFollowing(std::vector<std::string> elems, int flags,
                                         const std::string& what) const {
  for (int links = 0;;) {
    while (!elems.empty() && (elems.back().empty() || elems.back() == ".")) elems.pop_back();
    if (elems.empty() || elems.back() == "..") {
      // The path ends at a folder the walk reaches: opened from there.
      UniqueFd dir = TRY(walkOpenDir(elems, what));
      return sys::OpenAt(dir.get(), ".", flags, 0, what);
    }
    const std::string name = std::move(elems.back());
    elems.pop_back();
    UniqueFd dir = TRY(walkOpenDir(elems, what));
    auto fd = sys::OpenAt(dir.get(), name, flags | O_NOFOLLOW, 0, what);
    if (fd) return fd;
    const int e = errnoOf(fd.error());
    if (e != ELOOP && e != ENOTDIR) return fd;
    auto target = sys::ReadLinkAt(dir.get(), name, what);
    if (!target) return Fail(errnoOf(target.error()) == EINVAL ? fd.error() : target.error());
    if (options_.Links == RootLinks::Never || onProcfs(dir.get()) || ++links > kMaxLinks) {
      return Fail(Wrapf(LinkNotFollowed, "{}", what));
    }
    if (target->starts_with('/')) return Fail(Wrapf(PathEscapesRoot, "{}", what));
    if (target->empty()) return Fail(SystemError(ENOENT, "open", what));
    // The target stands in for the link: its ".." go back from the folder
    // the walk really reached, never past the root.
    for (std::string& part : SplitPath(*target)) elems.push_back(std::move(part));
  }
}

Result<UniqueFd> Root::OpenFollowing(std::string_view rel, int flags) const {
  const std::string what = JoinPath(path_, rel);
  std::vector<std::string> elems = TRY(elementsOf(rel, what));
  if (elems.empty()) return sys::OpenAt(fd_.get(), ".", flags, 0, path_);
  if (options_.Resolver == RootResolver::Kernel) {
    auto fd = kernelOpen(elems, flags, what);
    if (fd || errnoOf(fd.error()) != ENOSYS) return fd;
  }
  return walkOpenFollowing(std::move(elems), flags, what);
}

Err Root::mkdirAll(const std::vector<std::string>& elems, mode_t mode) const {
  // Each prefix is resolved from the root again, so a folder made here is
  // only ever entered by the rules, never through a link put in its place.
  UniqueFd parent;
  for (size_t i = 1; i <= elems.size(); ++i) {
    std::vector<std::string> prefix(elems.begin(), elems.begin() + static_cast<ptrdiff_t>(i));
    const std::string what = JoinPath(path_, joined(elems, i));
    auto fd = openDir(prefix, what);
    bool made = false;
    if (!fd && errnoOf(fd.error()) == ENOENT) {
      if (!parent.valid()) parent = TRY(openDir({}, path_));
      Err err = sys::MkdirAt(parent.get(), elems[i - 1], mode, what);
      if (err && errnoOf(err) != EEXIST) return err;
      made = !err;
      fd = openDir(prefix, what);
    }
    if (!fd) return fd.error();
    if (made) TRY(sys::Fchmod(fd->get(), mode, what));  // exactly, whatever the umask
    parent = std::move(*fd);
  }
  return nullptr;
}

Result<RootEntry> Root::entry(std::string_view rel, bool create, mode_t folderMode) const {
  const std::string what = JoinPath(path_, rel);
  std::vector<std::string> elems = TRY(elementsOf(rel, what));
  if (elems.empty()) return Fail(SystemError(EISDIR, "open", what));
  std::string name = std::move(elems.back());
  elems.pop_back();
  if (create) TRY(mkdirAll(elems, folderMode));
  UniqueFd dir = TRY(openDir(elems, what));
  return RootEntry{std::move(dir), std::move(name), what};
}

Result<RootEntry> Root::Entry(std::string_view rel) const {
  return entry(rel, false, 0);
}

Result<RootEntry> Root::EntryCreating(std::string_view rel, mode_t folderMode) const {
  return entry(rel, true, folderMode);
}

Result<Root> Root::Sub(std::string_view rel) const {
  const std::string what = JoinPath(path_, rel);
  const std::vector<std::string> elems = TRY(elementsOf(rel, what));
  UniqueFd fd = TRY(openDir(elems, what));
  return Root(std::move(fd), what, options_);
}

Err Root::MkdirAll(std::string_view rel, mode_t mode) const {
  const std::vector<std::string> elems = TRY(elementsOf(rel, JoinPath(path_, rel)));
  return mkdirAll(elems, mode);
}

Result<struct stat> Root::Lstat(std::string_view rel) const {
  return TRY(Entry(rel)).Lstat();
}

Result<UniqueFd> Root::OpenRegular(std::string_view rel) const {
  return TRY(Entry(rel)).OpenRegular();
}

Result<std::string> Root::ReadFile(std::string_view rel, size_t limit) const {
  const RootEntry e = TRY(Entry(rel));
  UniqueFd fd = TRY(e.OpenRegular());
  return ReadUpTo(fd.get(), limit, e.Path);
}

Result<std::string> Root::ReadLink(std::string_view rel) const {
  return TRY(Entry(rel)).ReadLink();
}

Err Root::WriteFile(std::string_view rel, std::string_view data, mode_t mode) const {
  return TRY(Entry(rel)).Write(data, mode);
}

Err Root::Remove(std::string_view rel) const {
  return TRY(Entry(rel)).Remove();
}

}  // namespace larkspire::base
