#include "service/recovery/worktree_fs.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

#include "base/file.h"
#include "base/strings.h"
#include "service/core/digest.h"
#include "service/recovery/snapshot_store.h"

namespace larkspire::service {
namespace {

namespace fs = std::filesystem;

// The target text of the link name in dirFd (dirFd may be AT_FDCWD).
base::Result<std::string> readLinkAt(int dirFd, const std::string& name) {
  std::string text(PATH_MAX, '\0');
  for (;;) {
    ssize_t n = ::readlinkat(dirFd, name.c_str(), text.data(), text.size());
    if (n < 0) return base::Fail(base::SystemError(errno, "readlink", name));
    if (static_cast<size_t>(n) < text.size()) {
      text.resize(static_cast<size_t>(n));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

// A name for a temporary entry beside name, unlikely to be taken.
std::string temporaryName(const std::string& name) {
  uint64_t r = 0;
  if (::getrandom(&r, sizeof r, 0) != sizeof r) r = static_cast<uint64_t>(::getpid());
  // Appended piece by piece: GCC 12 at -O3 misreads a chain of + here.
  std::string out = ".";
  out.append(name, 0, 200);
  out.append(".larkspire-");
  out.append(std::to_string(r));
  return out;
}

}  // namespace

base::Result<std::vector<std::string>> relativeElements(std::string_view rel) {
  if (rel.empty() || rel.front() == '/') {
    return base::Fail(base::Errorf("{} is not a relative path", base::Quote(rel)));
  }
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= rel.size()) {
    size_t slash = rel.find('/', start);
    if (slash == std::string_view::npos) slash = rel.size();
    std::string_view elem = rel.substr(start, slash - start);
    if (elem == "." || elem == "..") {
      return base::Fail(base::Errorf("{} leaves its folder", base::Quote(rel)));
    }
    if (!elem.empty()) out.emplace_back(elem);
    start = slash + 1;
  }
  if (out.empty()) return base::Fail(base::Errorf("{} names no file", base::Quote(rel)));
  return out;
}

base::Result<worktreeParent> openWorktreeParent(const std::string& root, std::string_view rel,
                                                bool create, mode_t folderMode) {
  std::vector<std::string> elems = TRY(relativeElements(rel));
  base::UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return base::Fail(base::SystemError(errno, "open", root));
  std::string walked = root;
  for (size_t i = 0; i + 1 < elems.size(); ++i) {
    const std::string& name = elems[i];
    walked += "/" + name;
    struct stat st;
    bool made = false;
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return base::Fail(base::SystemError(errno, "stat", walked));
      if (!create) return worktreeParent{base::UniqueFd(), elems.back()};
      if (::mkdirat(dir.get(), name.c_str(), folderMode) == 0) {
        made = true;
      } else if (errno != EEXIST) {
        return base::Fail(base::SystemError(errno, "mkdir", walked));
      }
    } else if (S_ISLNK(st.st_mode)) {
      return base::Fail(base::Errorf("{} is a symbolic link", walked));
    } else if (!S_ISDIR(st.st_mode)) {
      return base::Fail(base::Errorf("{} is not a folder", walked));
    }
    // O_NOFOLLOW: a folder swapped for a link since the check is refused.
    base::UniqueFd next(
        ::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) return base::Fail(base::SystemError(errno, "open", walked));
    if (made) (void)::fchmod(next.get(), folderMode);  // exactly, whatever the umask
    dir = std::move(next);
  }
  return worktreeParent{std::move(dir), elems.back()};
}

base::Result<std::string> entryState(int dirFd, const std::string& name) {
  struct stat st;
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::string(kAbsentState);
    return base::Fail(base::SystemError(errno, "stat", name));
  }
  Sha256 hash;
  if (S_ISLNK(st.st_mode)) {
    hash.Update(TRY(readLinkAt(dirFd, name)));
  } else if (S_ISREG(st.st_mode)) {
    base::UniqueFd fd(
        ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return base::Fail(base::SystemError(errno, "open", name));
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
  if (!parent.dir.valid()) return std::string(kAbsentState);
  return entryState(parent.dir.get(), parent.name);
}

base::Err replaceEntryFrom(int dirFd, const std::string& name, const std::string& source,
                           mode_t newMode, bool keepMode) {
  struct stat src;
  if (::lstat(source.c_str(), &src) != 0) return base::SystemError(errno, "stat", source);
  mode_t mode = newMode & 07777;
  struct stat cur;
  if (::fstatat(dirFd, name.c_str(), &cur, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(cur.st_mode)) return base::Errorf("{} is a folder", base::Quote(name));
    if (keepMode && S_ISREG(cur.st_mode)) mode = cur.st_mode & 07777;
  } else if (errno != ENOENT) {
    return base::SystemError(errno, "stat", name);
  }

  const std::string tmp = temporaryName(name);
  if (S_ISLNK(src.st_mode)) {
    std::string target = TRY(readLinkAt(AT_FDCWD, source));
    if (::symlinkat(target.c_str(), dirFd, tmp.c_str()) != 0) {
      return base::SystemError(errno, "symlink", name);
    }
  } else if (S_ISREG(src.st_mode)) {
    base::UniqueFd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!in.valid()) return base::SystemError(errno, "open", source);
    base::UniqueFd out(
        ::openat(dirFd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid()) return base::SystemError(errno, "open", name);
    base::Err err = base::ReadChunks(in.get(), source, [&](std::string_view piece) {
      return base::WriteAll(out.get(), piece, name);
    });
    if (!err && ::fchmod(out.get(), mode) != 0) err = base::SystemError(errno, "chmod", name);
    if (!err && ::close(out.release()) != 0) err = base::SystemError(errno, "close", name);
    if (err) {
      ::unlinkat(dirFd, tmp.c_str(), 0);
      return err;
    }
  } else {
    return base::Errorf("{} is not a file", source);
  }
  if (::renameat(dirFd, tmp.c_str(), dirFd, name.c_str()) != 0) {
    base::Err err = base::SystemError(errno, "rename", name);
    ::unlinkat(dirFd, tmp.c_str(), 0);
    return err;
  }
  return nullptr;
}

base::Result<int64_t> copyEntryInto(const std::string& source, const std::string& destination) {
  struct stat st;
  if (::lstat(source.c_str(), &st) != 0) {
    if (errno == ENOENT) return int64_t{0};
    return base::Fail(base::SystemError(errno, "stat", source));
  }
  if (S_ISREG(st.st_mode)) {
    TRY(copyFile(source, destination));
    return int64_t{1};
  }
  if (S_ISLNK(st.st_mode)) {
    std::string target = TRY(readLinkAt(AT_FDCWD, source));
    if (::symlink(target.c_str(), destination.c_str()) != 0) {
      return base::Fail(base::SystemError(errno, "symlink", destination));
    }
    return int64_t{1};
  }
  if (!S_ISDIR(st.st_mode)) return int64_t{0};  // FIFOs, devices, sockets hold no content

  TRY(base::MkdirAll(destination, 0700));
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) return base::Fail(base::SystemError(ec.value(), "read folder", source));
  std::ranges::sort(names);
  int64_t copied = 0;
  for (const std::string& name : names) {
    copied += TRY(copyEntryInto(source + "/" + name, destination + "/" + name));
  }
  return copied;
}

}  // namespace larkspire::service
