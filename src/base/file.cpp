#include "base/file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "base/fd.h"

namespace larkspire::base {
namespace {

std::string baseName(std::string_view path) {
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

Err WriteAll(int fd, std::string_view data, const std::string& what) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError(errno, "write", what);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return nullptr;
}

Err ReadChunks(int fd, const std::string& what,
               const std::function<Err(std::string_view)>& onChunk) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError(errno, "read", what);
    }
    if (n == 0) return nullptr;
    if (auto err = onChunk(std::string_view(buf, static_cast<size_t>(n)))) return err;
  }
}

std::string DirName(std::string_view path) {
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

Err WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode) {
  std::string dir = DirName(path);
  std::string tmpl = dir + "/." + baseName(path) + ".tmp-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (fd.get() < 0) return SystemError(errno, "create temp", path);
  std::string tmp(name.data());

  auto fail = [&](Err err) {
    ::unlink(tmp.c_str());
    return err;
  };
  if (::fchmod(fd.get(), mode) != 0) return fail(SystemError(errno, "chmod", tmp));
  if (auto err = WriteAll(fd.get(), data, tmp)) return fail(err);
  if (::fsync(fd.get()) != 0) return fail(SystemError(errno, "fsync", tmp));
  if (::close(fd.release()) != 0) return fail(SystemError(errno, "close", tmp));
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(SystemError(errno, "rename", path));

  // Make the rename itself durable; a failure here leaves a complete file.
  UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() >= 0) ::fsync(dirFd.get());
  return nullptr;
}

Err MkdirAll(const std::string& path, mode_t mode) {
  if (path.empty()) return SystemError(ENOENT, "mkdir", path);
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? nullptr : SystemError(ENOTDIR, "mkdir", path);
  }
  std::string parent = DirName(path);
  if (parent != path && parent != "." && parent != "/") {
    if (auto err = MkdirAll(parent, mode)) return err;
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    if (errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return nullptr;
    return SystemError(errno, "mkdir", path);
  }
  if (::chmod(path.c_str(), mode) != 0) return SystemError(errno, "chmod", path);
  return nullptr;
}

Err EnsurePrivateDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return SystemError(errno, "mkdir", path);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return SystemError(errno, "lstat", path);
  if (!S_ISDIR(st.st_mode)) return Errorf("{} is not a folder", path);
  if (st.st_uid != ::geteuid()) return Errorf("{} belongs to another user", path);
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
    return SystemError(errno, "chmod", path);
  }
  return nullptr;
}

Result<std::string> ReadFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Fail(SystemError(errno, "open", path));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return Fail(SystemError(errno, "stat", path));
  if (!S_ISREG(st.st_mode)) return Fail(SystemError(EINVAL, "read", path));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(SystemError(errno, "read", path));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace larkspire::base
