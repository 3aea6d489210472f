#include "git/ref_files_memo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/fd.h"
#include "base/file.h"
#include "git/config_files.h"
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

constexpr int kCommon = 0;
constexpr int kOwn = 1;

// The loose refs' part of the digest, taken with their stats: a ref whose
// stat is as it was when read, and was settled then, is not read again.
struct looseRefs {
  const RefFilesMemo::LooseRefs& Kept;
  RefFilesMemo::LooseRefs Now;
  LooseRefsSum Sum;
  bool Whole = true;  // every ref was read or kept; false sends the caller to RefFilesDigest

  void Read(int dirFd, const char* entry, const std::string& key, uint64_t stamp, bool young) {
    if (!Whole) return;
    uint64_t ref = 0;
    if (auto it = Kept.find(key); it != Kept.end() && it->second.Stamp == stamp) {
      ref = it->second.Ref;
    } else {
      std::string text;
      auto fd = base::OpenRegularAt(dirFd, entry, key);
      if (!fd || base::ReadChunks(fd->get(), key, [&](std::string_view piece) {
            text += piece;
            return base::Err();
          })) {
        Whole = false;
        return;
      }
      ref = LooseRefsSum::Of(key, text);
    }
    Sum.Add(ref);
    // Read within the tick of a write: a rewrite in that tick may leave the
    // stat as it is, so the next check reads it again.
    if (!young) Now.emplace(key, RefFilesMemo::LooseRef{stamp, ref});
  }
};

// The stats of the ref files, summed over entries keyed by their path so
// that the order a folder lists them in does not count. The stats of every
// file and folder but the loose ref files themselves are summed apart as
// well, with the paths to take them again (see RefStat::Folders).
class stampSum {
 public:
  stampSum(nanos now, RefFilesMemo::Folders* folders, looseRefs* loose = nullptr)
      : now_(now), folders_(folders), loose_(loose) {}

  // The stat of name below dirFd (a path of one or more parts; rel from
  // the Git folder base), following a link when follow; a missing one
  // counts as absent.
  bool File(int dirFd, const char* name, int base, const std::string& key, const std::string& rel,
            bool follow) {
    note(base, key, rel, follow);
    struct stat st {};
    if (::fstatat(dirFd, name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) return false;
      absent(key, true);
      return true;
    }
    add(key, st, true);
    return true;
  }

  // The folder name below dirFd and every entry below it, a link as
  // itself and as what it names; a missing folder counts as absent.
  bool Tree(int dirFd, const char* name, int base, const std::string& key, const std::string& rel) {
    return list(
        dirFd, name, base, key, rel,
        [&](int fd, const std::string& entryKey, const std::string& entryRel, const char* entry) {
          struct stat st {};
          if (::fstatat(fd, entry, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
          // A loose ref is written through a lock file renamed into place, which
          // moves its folder: the folders alone see every write of git's.
          const bool plainFile = S_ISREG(st.st_mode);
          if (!plainFile) note(base, entryKey, entryRel, false);
          const auto [stamp, young] = add(entryKey, st, !plainFile);
          if (loose_ != nullptr) {
            // A link among the refs is read where it leads: past what this keeps.
            if (S_ISLNK(st.st_mode)) loose_->Whole = false;
            if (plainFile && !entryRel.ends_with(".lock")) {
              loose_->Read(fd, entry, base == kOwn ? "own " + entryRel : entryRel, stamp, young);
            }
          }
          if (S_ISDIR(st.st_mode)) return Tree(fd, entry, base, entryKey + "/", entryRel);
          if (S_ISLNK(st.st_mode)) return File(fd, entry, base, entryKey + " ->", entryRel, true);
          return true;
        });
  }

  // The folder name below dirFd and, for each of its entries, the file
  // inside it at path (the HEAD of every linked work tree).
  bool EachInside(int dirFd, const char* name, int base, const std::string& key,
                  const std::string& rel, const std::string& path) {
    return list(
        dirFd, name, base, key, rel,
        [&](int fd, const std::string& entryKey, const std::string& entryRel, const char* entry) {
          const std::string inside = std::string(entry) + "/" + path;
          return File(fd, inside.c_str(), base, entryKey + "/" + path, entryRel + "/" + path, true);
        });
  }

  // Over every file and folder, and over all but the loose ref files.
  uint64_t Value() const { return every_.value(); }
  uint64_t FoldersValue() const { return folders_sum_.value(); }
  bool Trusted() const { return trusted_; }

 private:
  struct sum {
    uint64_t total = 0;
    uint64_t count = 0;
    uint64_t value() const { return ScrambleBits(total ^ ScrambleBits(count)); }
    void add(uint64_t h) {
      total += ScrambleBits(h);
      ++count;
    }
  };

  template <typename Visit>
  bool list(int dirFd, const char* name, int base, const std::string& key, const std::string& rel,
            Visit&& visit) {
    note(base, key, rel, false);
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno != ENOENT) return false;
      absent(key, true);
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
    if (ok) add(key, st, true);
    errno = 0;
    while (ok) {
      const dirent* e = ::readdir(dir);
      if (e == nullptr) {
        ok = errno == 0;
        break;
      }
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      ok = visit(fd, key + "/" + e->d_name, rel + "/" + e->d_name, e->d_name);
      errno = 0;
    }
    ::closedir(dir);
    return ok;
  }

  // Records where a stat summed over the folders was taken, so that a
  // check of the folders alone takes it again the same way.
  void note(int base, const std::string& key, const std::string& rel, bool follow) {
    if (folders_ != nullptr) folders_->push_back({base, key, rel, follow});
  }

  void absent(const std::string& key, bool folders) {
    const uint64_t h = mix(mix(14695981039346656037ULL, key), "\0absent");
    every_.add(h);
    if (folders) folders_sum_.add(h);
  }

  // The entry's stamp, and whether its stat is too young to trust.
  std::pair<uint64_t, bool> add(const std::string& key, const struct stat& st, bool folders) {
    uint64_t h = mix(14695981039346656037ULL, key);
    h = mixValue(h, static_cast<uint64_t>(st.st_dev));
    h = mixValue(h, static_cast<uint64_t>(st.st_ino));
    h = mixValue(h, static_cast<uint64_t>(st.st_mode));
    h = mixValue(h, static_cast<int64_t>(st.st_size));
    const nanos mtime = toNanos(st.st_mtim), ctime = toNanos(st.st_ctim);
    h = mixValue(h, mtime);
    h = mixValue(h, ctime);
    every_.add(h);
    if (folders) folders_sum_.add(h);
    const bool wholeSeconds = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0;
    const bool young = std::max(mtime, ctime) + (wholeSeconds ? kWholeSecondTick : kTick) >= now_;
    if (young) trusted_ = false;
    return {h, young};
  }

  const nanos now_;
  RefFilesMemo::Folders* const folders_;
  looseRefs* const loose_;
  sum every_;
  sum folders_sum_;
  bool trusted_ = true;
};

// The stats of every file and folder RefFilesDigest reads, the paths of
// those summed over the folders into folders; none when one cannot be
// looked at.
std::optional<stampSum> takeStamps(const std::string& gitDir, const std::string& commonDir,
                                   const std::vector<std::string>& config, nanos now,
                                   RefFilesMemo::Folders& folders, looseRefs& loose) {
  folders.clear();
  stampSum s(now, &folders, &loose);
  base::UniqueFd common(::open(commonDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!common.valid()) return std::nullopt;
  const int c = common.get();
  // A file at the top of a Git folder, by its path there.
  auto top = [&](int fd, int base, const std::string& key, const std::string& rel) {
    return s.File(fd, rel.c_str(), base, key, rel, true);
  };
  bool ok = top(c, kCommon, "reftable", "reftable") && top(c, kCommon, "shallow", "shallow") &&
            top(c, kCommon, "grafts", "info/grafts") && top(c, kCommon, "HEAD", "HEAD") &&
            top(c, kCommon, "packed-refs", "packed-refs") &&
            s.Tree(c, "refs", kCommon, "refs", "refs") &&
            s.EachInside(c, "worktrees", kCommon, "worktrees", "worktrees", "HEAD");
  // The config files by their absolute paths, which ignore the folder.
  for (size_t i = 0; ok && i < config.size(); ++i) {
    ok = top(c, kCommon, "config " + config[i], config[i]);
  }
  if (ok && gitDir != commonDir) {
    base::UniqueFd own(::open(gitDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ok = own.valid() && top(own.get(), kOwn, "own HEAD", "HEAD") &&
         s.Tree(own.get(), "refs", kOwn, "own refs", "refs");
  }
  if (!ok) return std::nullopt;
  return s;
}

// The stats summed over the folders, taken again at the paths a full take
// recorded; none when a Git folder cannot be opened or a stat fails.
std::optional<stampSum> takeFolderStamps(const std::string& gitDir, const std::string& commonDir,
                                         nanos now, const RefFilesMemo::Folders& folders) {
  stampSum s(now, nullptr);
  base::UniqueFd common(::open(commonDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  base::UniqueFd own;
  if (!common.valid()) return std::nullopt;
  for (const RefFilesMemo::FolderStat& f : folders) {
    int fd = common.get();
    if (f.Base == kOwn) {
      if (!own.valid()) own.reset(::open(gitDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!own.valid()) return std::nullopt;
      fd = own.get();
    }
    if (!s.File(fd, f.Rel.c_str(), f.Base, f.Key, f.Rel, f.Follow)) return std::nullopt;
  }
  return s;
}

}  // namespace

RefFilesMemo::RefFilesMemo(Clock clock) : clock_(std::move(clock)) {}

std::optional<uint64_t> RefFilesMemo::Digest(const std::string& gitDir,
                                             const std::string& commonDir, RefStat stat) {
  if (gitDir.empty() || commonDir.empty()) return std::nullopt;
  std::lock_guard lock(mu_);
  const nanos now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(clock_().time_since_epoch()).count();
  std::string dirs = gitDir + '\0' + commonDir + '\0' + WalkEnvironment();
  // Kept stats that were all settled when taken: stats equal to them now
  // mean nothing they cover moved since.
  const bool kept = trusted_ && dirs == dirs_;
  if (kept && stat == RefStat::Folders) {
    const std::optional<stampSum> folders = takeFolderStamps(gitDir, commonDir, now, folders_);
    if (folders && folders->FoldersValue() == folderStamps_) return digest_;
  }
  // The config files are those the last read found (includes among them),
  // or before any read those git reads first.
  const std::vector<std::string> config =
      dirs == dirs_ && !config_.empty() ? config_ : ConfigFiles(gitDir, commonDir);
  // Taken before the files are read: a file that moves while they are read
  // stats differently on the next call.
  // The loose refs are read with their stats, those that did not move
  // taken from the last check.
  Folders taken;
  static const LooseRefs none;
  looseRefs loose{dirs == dirs_ ? loose_ : none, {}, {}};
  const std::optional<stampSum> stamps = takeStamps(gitDir, commonDir, config, now, taken, loose);
  if (stamps && kept && stamps->Value() == stamps_) return digest_;

  ++reads_;
  std::vector<std::string> read;
  const std::optional<uint64_t> digest =
      stamps && loose.Whole ? RefFilesDigestWith(gitDir, commonDir, loose.Sum, &read)
                            : RefFilesDigest(gitDir, commonDir, &read);
  trusted_ = stamps && digest;
  loose_ = trusted_ && loose.Whole ? std::move(loose.Now) : LooseRefs{};
  if (!trusted_) return digest;
  dirs_ = std::move(dirs);
  stamps_ = stamps->Value();
  folderStamps_ = stamps->FoldersValue();
  folders_ = std::move(taken);
  // Config files found that were not stat'ed (a new include) are stat'ed
  // from the next call on, which reads the files again first.
  trusted_ = stamps->Trusted() && read == config;
  config_ = std::move(read);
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
