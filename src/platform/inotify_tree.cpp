#include "platform/inotify_tree.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <utility>

namespace larkspire::platform::detail {
namespace {

// Every folder gets the same mask. IN_ONLYDIR and IN_DONT_FOLLOW make the
// kernel refuse anything that is not a real folder at that path (a link, or a
// file that took a folder's place since we looked); IN_EXCL_UNLINK drops the
// events of files that were deleted while still open.
constexpr uint32_t kMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE |
                           IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                           IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// Bytes read from the descriptor per read(2), and reads per Drain: enough for
// thousands of records, small enough that Close is seen between rounds.
constexpr size_t kReadSize = 64 * 1024;
constexpr int kReadsPerDrain = 16;

// The values of file_watch_op, spelled here: see the note on InotifyTree.
constexpr std::string_view kCreate = "create";
constexpr std::string_view kWrite = "write";
constexpr std::string_view kRemove = "remove";
constexpr std::string_view kRename = "rename";
constexpr std::string_view kHint = "hint";

std::string join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out;
  out.reserve(dir.size() + 1 + name.size());
  out += dir;
  out += '/';
  out += name;
  return out;
}

// The folder holding rel ("" for an entry of the watched folder).
std::string parentOf(const std::string& rel) {
  auto slash = rel.rfind('/');
  return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

// The system's per-user watch limit, or -1 when it cannot be read.
int64_t systemWatchLimit() {
  std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
  int64_t n = -1;
  if (!(in >> n)) return -1;
  return n;
}

}  // namespace

void BatchBuilder::Add(FileWatchEvent event) {
  // An event merged into one before it keeps the newer time: a repeat may
  // be someone else's write just after.
  auto merge = [&event](FileWatchEvent& into) { into.At = std::max(into.At, event.At); };
  if (collapsed_) {
    merge(events_.front());
    return;
  }
  auto last = lastOf_.find(event.Path);
  if (last != lastOf_.end() && events_[last->second] == event) {
    merge(events_[last->second]);
    return;
  }
  if (events_.size() >= limit_) {
    auto newest = event.At;
    for (const FileWatchEvent& e : events_) newest = std::max(newest, e.At);
    events_.clear();
    lastOf_.clear();
    events_.push_back(FileWatchEvent{std::string(kHint), "", "", true, newest});
    collapsed_ = true;
    return;
  }
  lastOf_[event.Path] = events_.size();
  events_.push_back(std::move(event));
}

std::vector<FileWatchEvent> BatchBuilder::Take() {
  lastOf_.clear();
  collapsed_ = false;
  return std::exchange(events_, {});
}

InotifyTree::InotifyTree(std::string root, WatchIgnore ignore, TreeOptions options)
    : root_(std::move(root)),
      ignore_(std::move(ignore)),
      options_(std::move(options)),
      batch_(kBatchLimit) {
  if (!options_.AddWatch) {
    options_.AddWatch = [](int fd, const char* path, uint32_t mask) {
      return ::inotify_add_watch(fd, path, mask);
    };
  }
  if (options_.MaxEntries == 0) options_.MaxEntries = 1;
}

base::Result<std::unique_ptr<InotifyTree>> InotifyTree::Open(const base::Context& ctx,
                                                             const std::string& root,
                                                             WatchIgnore ignore,
                                                             TreeOptions options) {
  std::unique_ptr<InotifyTree> tree(new InotifyTree(root, std::move(ignore), std::move(options)));
  int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return base::Fail(base::SystemError(errno, "inotify_init1"));
  tree->fd_.reset(fd);
  int wd = tree->options_.AddWatch(fd, root.c_str(), kMask);
  if (wd < 0) return base::Fail(base::SystemError(errno, "inotify_add_watch", root));
  tree->rootWd_ = wd;
  tree->byWd_[wd] = "";
  tree->byPath_[""] = wd;
  TRY(tree->watchTree(&ctx, "", false, true));
  return tree;
}

bool InotifyTree::ignored(const std::string& rel, bool isDir) const {
  return ignore_ && ignore_(rel, isDir);
}

std::string InotifyTree::absolute(const std::string& rel) const {
  if (rel.empty()) return root_;
  if (root_ == "/") return "/" + rel;
  return root_ + "/" + rel;
}

InotifyTree::AddResult InotifyTree::addWatch(const std::string& rel) {
  if (byWd_.size() >= options_.MaxEntries && !byPath_.contains(rel)) {
    if (!capWarned_) {
      capWarned_ = true;
      options_.Logger.Warn("file watcher entry limit reached, further folders are not watched",
                           "root", root_, "limit", options_.MaxEntries);
    }
    return AddResult::Failed;
  }
  const std::string path = absolute(rel);
  int wd = options_.AddWatch(fd_.get(), path.c_str(), kMask);
  if (wd < 0) {
    int err = errno;
    if (err == ENOSPC) {
      if (!limitWarned_) {
        limitWarned_ = true;
        options_.Logger.Warn(
            "system inotify watch limit reached, raise sysctl fs.inotify.max_user_watches", "root",
            root_, "sysctl", "fs.inotify.max_user_watches", "max_user_watches", systemWatchLimit(),
            "watches", byWd_.size());
      }
    } else {
      // Gone, replaced by a file or a link, or closed to us since it was
      // listed: nothing there to watch.
      options_.Logger.Debug("folder not watched", "path", path, "err",
                            base::SystemError(err, "inotify_add_watch"));
    }
    return AddResult::Failed;
  }
  auto [it, inserted] = byWd_.try_emplace(wd, rel);
  if (!inserted) {
    if (it->second == rel) return AddResult::Known;
    // The folder moved without our seeing it (events lost): it is here now.
    if (auto old = byPath_.find(it->second); old != byPath_.end() && old->second == wd) {
      byPath_.erase(old);
    }
    it->second = rel;
  }
  if (auto stale = byPath_.find(rel); stale != byPath_.end() && stale->second != wd) {
    // Another folder had this path; it is not here any more.
    ::inotify_rm_watch(fd_.get(), stale->second);
    byWd_.erase(stale->second);
  }
  byPath_[rel] = wd;
  return AddResult::Added;
}

base::Err InotifyTree::watchTree(const base::Context* ctx, const std::string& rel, bool report,
                                 bool listKnown) {
  std::vector<std::string> pending{rel};
  while (!pending.empty()) {
    if (ctx) {
      if (auto err = ctx->Err()) return err;
    }
    std::string dir = std::move(pending.back());
    pending.pop_back();
    // The watched folder's own watch is made once, by Open.
    AddResult added = dir.empty() ? AddResult::Known : addWatch(dir);
    if (added == AddResult::Failed || (added == AddResult::Known && !listKnown)) continue;
    // The watch exists before the listing: an entry made meanwhile is listed,
    // reported by an event, or both (the batch drops the repeat).
    int dfd = ::open(absolute(dir).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dfd < 0) continue;
    DIR* d = ::fdopendir(dfd);
    if (!d) {
      ::close(dfd);
      continue;
    }
    while (const dirent* entry = ::readdir(d)) {
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      bool isDir = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        struct stat st {};
        if (::fstatat(dfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        isDir = S_ISDIR(st.st_mode);
      }
      std::string child = join(dir, name);
      if (ignored(child, isDir)) continue;
      if (report) this->report(kCreate, child, isDir);
      if (isDir) pending.push_back(std::move(child));
    }
    ::closedir(d);
  }
  return nullptr;
}

void InotifyTree::forgetWd(int wd) {
  auto it = byWd_.find(wd);
  if (it == byWd_.end()) return;
  if (auto p = byPath_.find(it->second); p != byPath_.end() && p->second == wd) byPath_.erase(p);
  byWd_.erase(it);
}

void InotifyTree::unwatchTree(const std::string& rel) {
  std::vector<int> gone;
  if (auto self = byPath_.find(rel); self != byPath_.end()) gone.push_back(self->second);
  const std::string prefix = rel + "/";
  for (auto it = byPath_.lower_bound(prefix); it != byPath_.end() && it->first.starts_with(prefix);
       ++it) {
    gone.push_back(it->second);
  }
  for (int wd : gone) {
    // The kernel confirms with IN_IGNORED for a descriptor we no longer
    // know, which is then passed over.
    ::inotify_rm_watch(fd_.get(), wd);
    forgetWd(wd);
  }
}

void InotifyTree::renameTree(const std::string& from, const std::string& to) {
  std::vector<std::pair<std::string, int>> moved;
  if (auto self = byPath_.find(from); self != byPath_.end()) moved.emplace_back(to, self->second);
  const std::string prefix = from + "/";
  for (auto it = byPath_.lower_bound(prefix); it != byPath_.end() && it->first.starts_with(prefix);
       ++it) {
    moved.emplace_back(to + it->first.substr(from.size()), it->second);
  }
  for (const auto& [path, wd] : moved) forgetWd(wd);
  for (auto& [path, wd] : moved) {
    byWd_[wd] = path;
    byPath_[path] = wd;
  }
}

void InotifyTree::movedIn(const std::string& rel, bool isDir) {
  report(kCreate, rel, isDir);
  if (isDir) (void)watchTree(nullptr, rel, true, false);
}

void InotifyTree::movedOut(const std::string& rel, bool isDir) {
  report(kRemove, rel, isDir);
  if (isDir) unwatchTree(rel);
}

void InotifyTree::report(std::string_view op, const std::string& rel, bool isDir,
                         const std::string& oldRel) {
  // Decoded as soon as it was read: now is just after it happened.
  const auto now = std::chrono::steady_clock::now();
  if (!options_.HintsOnly) {
    batch_.Add(FileWatchEvent{std::string(op), rel, oldRel, isDir, now});
    return;
  }
  batch_.Add(FileWatchEvent{std::string(kHint), parentOf(rel), "", true, now});
  if (!oldRel.empty()) {
    batch_.Add(FileWatchEvent{std::string(kHint), parentOf(oldRel), "", true, now});
  }
}

void InotifyTree::overflow() {
  batch_.Add(FileWatchEvent{std::string(kHint), "", "", true, std::chrono::steady_clock::now()});
  // Lost events may have announced new folders: look for folders without a
  // watch, so that changes in them are seen from now on.
  (void)watchTree(nullptr, "", false, true);
}

void InotifyTree::Settle() {
  if (!held_) return;
  HeldMove from = std::move(*held_);
  held_.reset();
  if (!ignored(from.rel, from.isDir)) movedOut(from.rel, from.isDir);
}

bool InotifyTree::decode(int wd, uint32_t mask, uint32_t cookie, std::string_view name) {
  if (mask & IN_Q_OVERFLOW) {
    overflow();
    return true;
  }
  auto it = byWd_.find(wd);
  if (it == byWd_.end()) return false;  // a watch we gave up already
  if (wd == rootWd_ && (mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))) {
    gone_ = true;
    return false;
  }
  if (mask & IN_IGNORED) {
    forgetWd(wd);
    return false;
  }
  // Events about a folder itself come again, with its name, from its parent.
  if (name.empty()) return false;

  const std::string rel = join(it->second, name);
  const bool isDir = (mask & IN_ISDIR) != 0;
  if (mask & IN_MOVED_TO) {
    if (held_ && held_->cookie == cookie) {
      HeldMove from = std::move(*held_);
      held_.reset();
      const bool fromIn = !ignored(from.rel, from.isDir);
      const bool toIn = !ignored(rel, isDir);
      if (fromIn && toIn) {
        report(kRename, rel, isDir, from.rel);
        if (isDir) {
          if (byPath_.contains(from.rel)) {
            renameTree(from.rel, rel);
          } else {
            (void)watchTree(nullptr, rel, false, false);
          }
        }
      } else if (fromIn) {
        movedOut(from.rel, from.isDir);
      } else if (toIn) {
        movedIn(rel, isDir);
      }
      return fromIn || toIn;
    }
    if (ignored(rel, isDir)) return false;
    movedIn(rel, isDir);
    return true;
  }
  if (mask & IN_MOVED_FROM) {
    held_ = HeldMove{cookie, rel, isDir};
    return !ignored(rel, isDir);
  }
  if (ignored(rel, isDir)) return false;
  if (mask & IN_CREATE) {
    report(kCreate, rel, isDir);
    if (isDir) (void)watchTree(nullptr, rel, true, false);
    return true;
  }
  if (mask & IN_DELETE) {
    // A removed folder's own watch goes with its IN_IGNORED.
    report(kRemove, rel, isDir);
    return true;
  }
  if (mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB)) {
    report(kWrite, rel, isDir);
    return true;
  }
  return false;
}

bool InotifyTree::Feed(std::span<const std::byte> records) {
  bool relevant = false;
  size_t off = 0;
  while (!gone_ && off + sizeof(inotify_event) <= records.size()) {
    inotify_event ev;
    std::memcpy(&ev, records.data() + off, sizeof ev);
    const size_t end = off + sizeof ev + ev.len;
    if (end > records.size()) break;
    const char* raw = reinterpret_cast<const char*>(records.data() + off + sizeof ev);
    std::string_view name(raw, ::strnlen(raw, ev.len));
    off = end;
    if (held_ && !((ev.mask & IN_MOVED_TO) && ev.cookie == held_->cookie)) Settle();
    relevant = decode(ev.wd, ev.mask, ev.cookie, name) || relevant;
  }
  if (gone_) Settle();
  return relevant;
}

base::Result<bool> InotifyTree::Drain() {
  if (buf_.empty()) buf_.resize(kReadSize);
  bool relevant = false;
  for (int round = 0; round < kReadsPerDrain && !gone_; ++round) {
    ssize_t n = ::read(fd_.get(), buf_.data(), buf_.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) break;
      return base::Fail(base::SystemError(errno, "read", "inotify"));
    }
    if (n == 0) break;
    relevant = Feed(std::span<const std::byte>(buf_.data(), static_cast<size_t>(n))) || relevant;
  }
  return relevant;
}

}  // namespace larkspire::platform::detail
