#pragma once

// The reading side of one file watcher: the inotify descriptor, the watch of
// every folder of the tree, the decoding of inotify records into events and
// the batch being gathered. Not thread-safe: one thread owns a tree (the
// watcher's reading thread; tests drive it directly).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/fd.h"
#include "logging/slog.h"
#include "platform/watcher.h"

namespace larkspire::platform::detail {

// The most events one batch holds before it becomes one hint on the root.
inline constexpr size_t kBatchLimit = 100'000;

// Gathers the events of one batch. An event equal to the previous event of
// the same path is left out: several writes of one file make one "write",
// and in hints-only mode each folder is hinted once. Past the limit the batch
// becomes a single hint on the watched folder.
class BatchBuilder {
 public:
  explicit BatchBuilder(size_t limit) : limit_(limit) {}

  void Add(FileWatchEvent event);
  bool Empty() const { return events_.empty(); }
  // Hands the batch out and starts an empty one.
  std::vector<FileWatchEvent> Take();

 private:
  size_t limit_;
  bool collapsed_ = false;
  std::vector<FileWatchEvent> events_;
  std::unordered_map<std::string, size_t> lastOf_;  // path → index of its last event
};

// inotify_add_watch, replaceable so tests can make the system refuse.
using AddWatchFunc = std::function<int(int fd, const char* path, uint32_t mask)>;

struct TreeOptions {
  bool HintsOnly = false;
  size_t MaxEntries = 100'000;
  logging::SLogger Logger;
  AddWatchFunc AddWatch;  // inotify_add_watch when empty
};

class InotifyTree {
 public:
  // Opens the descriptor and watches root (an absolute path without links)
  // and every folder below it that ignore leaves in. Fails when root cannot
  // be watched or ctx ends during the walk.
  static base::Result<std::unique_ptr<InotifyTree>> Open(const base::Context& ctx,
                                                         const std::string& root,
                                                         WatchIgnore ignore, TreeOptions options);

  InotifyTree(const InotifyTree&) = delete;
  InotifyTree& operator=(const InotifyTree&) = delete;

  const std::string& Root() const { return root_; }
  int Fd() const { return fd_.get(); }
  int RootWd() const { return rootWd_; }
  size_t Watches() const { return byWd_.size(); }

  // Reads what the descriptor holds (a bounded amount per call, so a flood
  // cannot starve the caller) and decodes it. Returns whether any record
  // concerned a path that is not ignored.
  base::Result<bool> Drain();

  // Decodes a buffer of inotify records as read(2) returns them. A
  // MOVED_FROM at the end of the buffer is held until the next record shows
  // whether its MOVED_TO follows (or Settle gives up on it). Returns whether
  // any record concerned a path that is not ignored.
  bool Feed(std::span<const std::byte> records);

  // A MOVED_FROM waits for its partner.
  bool MoveHeld() const { return held_.has_value(); }
  // Takes the waiting MOVED_FROM as a move out of the tree.
  void Settle();

  bool BatchEmpty() const { return batch_.Empty(); }
  std::vector<FileWatchEvent> TakeBatch() { return batch_.Take(); }

  // Set once the watched folder itself is gone; nothing is decoded after.
  bool Gone() const { return gone_; }

 private:
  struct HeldMove {
    uint32_t cookie;
    std::string rel;
    bool isDir;
  };
  enum class AddResult { Added, Known, Failed };

  InotifyTree(std::string root, WatchIgnore ignore, TreeOptions options);

  bool decode(int wd, uint32_t mask, uint32_t cookie, std::string_view name);
  bool ignored(const std::string& rel, bool isDir) const;
  std::string absolute(const std::string& rel) const;
  AddResult addWatch(const std::string& rel);
  // Watches rel and the folders below it that are left in; with report, adds
  // a create event for every entry found below rel. Folders already watched
  // are listed again only with listKnown. Fails only when ctx ends.
  base::Err watchTree(const base::Context* ctx, const std::string& rel, bool report,
                      bool listKnown);
  void forgetWd(int wd);
  void unwatchTree(const std::string& rel);
  void renameTree(const std::string& from, const std::string& to);
  void movedIn(const std::string& rel, bool isDir);
  void movedOut(const std::string& rel, bool isDir);
  void report(std::string_view op, const std::string& rel, bool isDir,
              const std::string& oldRel = {});
  void overflow();

  std::string root_;
  WatchIgnore ignore_;
  TreeOptions options_;
  base::UniqueFd fd_;
  int rootWd_ = -1;
  std::unordered_map<int, std::string> byWd_;
  std::map<std::string, int> byPath_;
  std::optional<HeldMove> held_;
  BatchBuilder batch_;
  bool gone_ = false;
  std::vector<std::byte> buf_;
  bool capWarned_ = false;
  bool limitWarned_ = false;
};

}  // namespace larkspire::platform::detail
