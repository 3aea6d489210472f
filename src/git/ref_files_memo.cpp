#include "git/ref_files_memo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/fd.h"
#include "git/ref_files.h"

namespace larkspire::git {
namespace {

using nanos = int64_t;

// How far a file time may lag behind the clock that stamped it: file times
// come from a coarse clock (a kernel tick), and some file systems keep
// hundredths (exFAT). Times on whole seconds may come from one that keeps
// seconds or two (FAT), so they are given longer.
constexpr nanos kTick = 100'000'000;
constexpr nanos kWholeSecondTick = 3'000'000'000;

nanos toNanos(const timespec& t) {
  return static_cast<nanos>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

uint64_t mix(uint64_t h, std::string_view bytes) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

template <typename T>
uint64_t mixValue(uint64_t h, T v) {
  return mix(h, std::string_view(reinterpret_cast<const char*>(&v), sizeof v));
}

// The final scramble of splitmix64, so that summed entries do not line up.
uint64_t scramble(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// The stats of the ref files, summed over entries keyed by their path so
// that the order a folder lists them in does not count.
class stampSum {
 public:
  explicit stampSum(nanos now) : now_(now) {}

  // The stat of name below dirFd (a path of one or more parts), following
  // a link when follow; a missing one counts as absent.
  bool File(int dirFd, const std::string& key, const char* name, bool follow) {
    struct stat st {};
    if (::fstatat(dirFd, name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) return false;
      absent(key);
      return true;
    }
    add(key, st);
    return true;
  }

  // The folder name below dirFd and every entry below it, a link as
  // itself and as what it names; a missing folder counts as absent.
  bool Tree(int dirFd, const std::string& key, const char* name) {
    return list(dirFd, key, name, [&](int fd, const std::string& entryKey, const char* entry) {
      struct stat st {};
      if (::fstatat(fd, entry, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
      add(entryKey, st);
      if (S_ISDIR(st.st_mode)) return Tree(fd, entryKey + "/", entry);
      if (S_ISLNK(st.st_mode)) return File(fd, entryKey + " ->", entry, true);
      return true;
    });
  }

  // The folder name below dirFd and, for each of its entries, the file
  // inside it at path (the HEAD of every linked work tree).
  bool EachInside(int dirFd, const std::string& key, const char* name, const std::string& path) {
    return list(dirFd, key, name, [&](int fd, const std::string& entryKey, const char* entry) {
      return File(fd, entryKey + "/" + path, (std::string(entry) + "/" + path).c_str(), true);
    });
  }

  uint64_t Value() const { return scramble(sum_ ^ scramble(count_)); }
  bool Trusted() const { return trusted_; }

 private:
  template <typename Visit>
  bool list(int dirFd, const std::string& key, const char* name, Visit&& visit) {
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno != ENOENT) return false;
      absent(key);
      return true;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      ::close(fd);
      return false;
    }
    bool ok = true;
    struct stat st {};
    if (::fstat(fd, &st) != 0) ok = false;
    if (ok) add(key, st);
    errno = 0;
    while (ok) {
      const dirent* e = ::readdir(dir);
      if (e == nullptr) {
        ok = errno == 0;
        break;
      }
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      ok = visit(fd, key + "/" + e->d_name, e->d_name);
      errno = 0;
    }
    ::closedir(dir);
    return ok;
  }

  void absent(const std::string& key) {
    sum_ += scramble(mix(mix(14695981039346656037ULL, key), "\0absent"));
    ++count_;
  }

  void add(const std::string& key, const struct stat& st) {
    uint64_t h = mix(14695981039346656037ULL, key);
    h = mixValue(h, static_cast<uint64_t>(st.st_dev));
    h = mixValue(h, static_cast<uint64_t>(st.st_ino));
    h = mixValue(h, static_cast<uint64_t>(st.st_mode));
    h = mixValue(h, static_cast<int64_t>(st.st_size));
    const nanos mtime = toNanos(st.st_mtim), ctime = toNanos(st.st_ctim);
    h = mixValue(h, mtime);
    h = mixValue(h, ctime);
    sum_ += scramble(h);
    ++count_;
    const bool wholeSeconds = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0;
    if (std::max(mtime, ctime) + (wholeSeconds ? kWholeSecondTick : kTick) >= now_) {
      trusted_ = false;
    }
  }

  const nanos now_;
  uint64_t sum_ = 0;
  uint64_t count_ = 0;
  bool trusted_ = true;
};

// The stats of every file and folder RefFilesDigest reads; none when one
// cannot be looked at.
std::optional<stampSum> takeStamps(const std::string& gitDir, const std::string& commonDir,
                                   nanos now) {
  stampSum s(now);
  base::UniqueFd common(::open(commonDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!common.valid()) return std::nullopt;
  const int c = common.get();
  bool ok = s.File(c, "reftable", "reftable", true) && s.File(c, "shallow", "shallow", true) &&
            s.File(c, "grafts", "info/grafts", true) && s.File(c, "HEAD", "HEAD", true) &&
            s.File(c, "packed-refs", "packed-refs", true) && s.Tree(c, "refs", "refs") &&
            s.EachInside(c, "worktrees", "worktrees", "HEAD");
  if (ok && gitDir != commonDir) {
    base::UniqueFd own(::open(gitDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ok = own.valid() && s.File(own.get(), "own HEAD", "HEAD", true) &&
         s.Tree(own.get(), "own refs", "refs");
  }
  if (!ok) return std::nullopt;
  return s;
}

}  // namespace

RefFilesMemo::RefFilesMemo(Clock clock) : clock_(std::move(clock)) {}

std::optional<uint64_t> RefFilesMemo::Digest(const std::string& gitDir,
                                             const std::string& commonDir) {
  if (gitDir.empty() || commonDir.empty()) return std::nullopt;
  std::lock_guard lock(mu_);
  const nanos now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(clock_().time_since_epoch()).count();
  // Taken before the files are read: a file that moves while they are read
  // stats differently on the next call.
  const std::optional<stampSum> stamps = takeStamps(gitDir, commonDir, now);
  std::string dirs = gitDir + '\0' + commonDir;
  if (stamps && trusted_ && dirs == dirs_ && stamps->Value() == stamps_) return digest_;

  ++reads_;
  const std::optional<uint64_t> digest = RefFilesDigest(gitDir, commonDir);
  trusted_ = stamps && digest;
  if (!trusted_) return digest;
  dirs_ = std::move(dirs);
  stamps_ = stamps->Value();
  trusted_ = stamps->Trusted();
  digest_ = *digest;
  return digest;
}

uint64_t RefFilesMemo::Reads() const {
  std::lock_guard lock(mu_);
  return reads_;
}

void RefFilesMemo::SetClock(Clock clock) {
  std::lock_guard lock(mu_);
  clock_ = std::move(clock);
}

}  // namespace larkspire::git
