#pragma once

// The recovery snapshot store: the files one snapshot leaves in the snapshot
// folder, the plain helpers behind them, and the store itself.
//
// Per snapshot, directly inside the folder: "<id>.json" (the metadata) and one
// payload: "<id>.patch", "<id>.file" or the folder "<id>.abort". Stash and ref
// snapshots keep their payload in the repository.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/fd.h"
#include "base/time.h"
#include "logging/slog.h"
#include "model/snapshot.h"
#include "service/recovery/snapshot_meta.h"

namespace larkspire::git {
struct Status;
}  // namespace larkspire::git

namespace larkspire::service {

struct repoState;

// Snapshots older than this are expired.
inline constexpr std::chrono::hours kSnapshotMaxAge{24};
// Housekeeping keeps at most this many snapshots ...
inline constexpr size_t kSnapshotKeepCount = 200;
// ... holding at most this many bytes of payload.
inline constexpr int64_t kSnapshotByteBudget = int64_t{512} * 1024 * 1024;

// The limits housekeeping holds the snapshot folder to.
struct snapshotBudget {
  size_t Count = kSnapshotKeepCount;
  int64_t Bytes = kSnapshotByteBudget;
};

// Previews of file and patch payloads are cut here.
inline constexpr size_t kSnapshotPreviewLimit = 262'144;
// The detail of a folder snapshot lists at most this many paths.
inline constexpr size_t kSnapshotPathLimit = 200;
// Files of the snapshot folder that belong to no snapshot (a payload without
// metadata, a temporary file) and refs that pin no snapshot are removed once
// they are this old; younger ones may belong to a save in progress in another
// window. A snapshot younger than this is never removed for the budget: the
// user has had no time to look at it.
inline constexpr std::chrono::hours kOrphanGrace{1};

// A work-tree snapshot whose index part holds staged versions keeps them
// reachable through the ref kSnapshotPinPrefix + id, which points at a tree
// of those objects, until the snapshot is restored or, once its metadata is
// gone, the repository is opened again (SnapshotStore::pruneSnapshotRefs).
inline constexpr std::string_view kSnapshotPinPrefix = "refs/larkspire/snapshots/";
// A force push's or a forced branch delete's old tip stays pinned under
// this prefix and the snapshot id.
inline constexpr std::string_view kBackupRefPrefix = "refs/larkspire/backup/";

inline std::string snapshotPinRef(std::string_view id) {
  return std::string(kSnapshotPinPrefix) + std::string(id);
}

// Opens a regular file for reading. A FIFO or device is refused without
// blocking on it; extraFlags may add O_NOFOLLOW.
base::Result<base::UniqueFd> openRegular(const std::string& path, int extraFlags = 0);

// At most limit bytes from fd.
base::Result<std::string> readUpTo(int fd, size_t limit, const std::string& path);

// True for ids the store makes itself: 1 to 20 decimal digits. Ids from
// anywhere else are joined to the snapshot folder only when this holds.
bool validSnapshotID(std::string_view id);

// The metadata as stored: one compact JSON object, keys in record order,
// "action" and "expected" left out when empty, "overwrite" when false and
// "files" when 0, "createdAt" in UTC.
base::Result<std::string> encodeSnapshotMeta(const snapshotMeta& meta);
// Reads the stored form; unknown keys are ignored, a value of the wrong type
// is an error.
base::Result<snapshotMeta> decodeSnapshotMeta(std::string_view text);

// A payload path read back from metadata, when it names an entry directly
// inside the snapshot folder dir: every folder on the way resolved, the last
// element not followed. Anything else (another folder, a relative path, an
// object id) fails. Use it before reading, exporting or deleting a payload.
base::Result<std::string> snapshotPayloadPath(const std::string& dir, std::string_view data);

// The state of a work-tree entry: "absent" when it does not exist, else
// "sha256:" and the 64 lower-case hex digits of the digest of its content (a
// link's target text for a link, which is never followed). Any other failure
// (a folder, no permission) is an error.
base::Result<std::string> pathSnapshotState(const std::string& path);

// The record as the screens see it, with its size from snapshotSize.
model::Snapshot snapshotModel(const snapshotMeta& meta, const std::string& dir);

// Payload bytes of a snapshot in the folder dir: 0 for a stash; for a folder
// snapshot the sizes of every file below it; otherwise the size of the file
// "data" names. What cannot be read, or lies outside dir, counts nothing.
int64_t snapshotSize(const snapshotMeta& meta, const std::string& dir);

// Up to limit paths of the entries below folder, relative to it, taken in
// walk order (lexical, depth first), then sorted by bytes. Folder links are
// not followed; folders that cannot be listed are passed over.
std::vector<std::string> snapshotTreePaths(const std::string& folder, size_t limit);

// Calls visit(rel, abs) for every entry below folder that is not a folder
// (links included, never followed), depth first, in byte order; visit
// returns false to stop. A folder that cannot be listed ends the walk with
// stopOnError, else it is passed over; either way the first such failure is
// returned. folder itself must be a folder, not a link to one.
using snapshotWalkVisitor = std::function<bool(const std::string& rel, const std::string& abs)>;
base::Err walkSnapshotEntries(const std::string& folder, const snapshotWalkVisitor& visit,
                              bool stopOnError);

// A work-tree snapshot folder "<id>.abort" keeps the copies of the work-tree
// files in this subfolder, apart from its control files "index.patch" and
// "expected.json", so no work-tree path can collide with them.
std::string abortTreeFolder(const std::string& folder);

// The copy of the file a patch snapshot keeps beside its payload
// "<id>.patch": "<id>.file".
std::string patchFileCopy(std::string_view patchPayload);

// Copies source (links followed; regular files only) to destination, which
// gets source's permission bits when it is created.
base::Err copyFile(const std::string& source, const std::string& destination);

// Copies every entry below folder source to the same relative path under
// destination (folders made 0700), in lexical walk order, as copyEntryInto
// does: links stay links, special files are passed over. Returns the number
// copied; the first failure ends the copy and is returned.
base::Result<int64_t> copySnapshotDir(const std::string& source, const std::string& destination);

// PurgeExpiredSnapshots takes a snapshot created at or before now minus 24
// hours.
bool snapshotPurgeable(const snapshotMeta& meta, base::Time now);

// The snapshots housekeeping removes at now, out of every readable record of
// the folder (in folder order): those created strictly before now minus 24
// hours; then, walking the rest newest first, each at position budget.Count
// or beyond and each whose size would take the kept total over budget.Bytes.
// The budget never takes the newest snapshot of a repository nor one created
// within kOrphanGrace of now: these are kept first, and their bytes count
// before any other's, so a large one pushes older ones out instead.
std::vector<snapshotMeta> snapshotsToClean(
    std::vector<snapshotMeta> records, base::Time now,
    const std::function<int64_t(const snapshotMeta&)>& sizeOf, const snapshotBudget& budget = {});

// Whether the entry name of the snapshot folder (open on dirFd) belongs to no
// snapshot: a payload ("<id>.patch", "<id>.file", "<id>.abort") whose
// "<id>.json" does not exist, or a temporary file of an atomic write there
// ("." first, ".tmp-" inside).
bool snapshotOrphan(int dirFd, const std::string& name);

// The snapshot folder and its records: saving, reading, listing, exporting
// and removing snapshots, and the housekeeping that expires them.
class SnapshotStore {
 public:
  // dir: the snapshot folder; fallback: it is the private per-user folder
  // used without a database file; budget: what housekeeping keeps.
  SnapshotStore(std::string dir, bool fallback, logging::SLogger logger,
                snapshotBudget budget = {});
  SnapshotStore(const SnapshotStore&) = delete;
  SnapshotStore& operator=(const SnapshotStore&) = delete;

  const std::string& snapshotDir() const { return dir_; }
  bool snapshotDirIsFallback() const { return fallback_; }
  const logging::SLogger& logger() const { return logger_; }

  base::Result<std::vector<model::Snapshot>> Snapshots(std::string_view repoID);
  base::Result<model::SnapshotDetail> SnapshotDetail(std::string_view repoID,
                                                     std::string_view snapshotID);
  base::Err DeleteSnapshot(std::string_view repoID, std::string_view snapshotID);
  base::Result<int64_t> PurgeExpiredSnapshots(std::string_view repoID);
  base::Err ExportSnapshot(std::string_view repoID, std::string_view snapshotID,
                           std::string_view destination);

  // With copyOf (a regular file), a copy of that file is kept beside the
  // patch: once recordSnapshotState has recorded what the action left, a
  // restore over that state writes the copy back byte for byte instead of
  // applying the patch through the conversions git's configuration asks for.
  base::Result<model::Snapshot> savePatchSnapshot(std::string_view repoID, std::string_view path,
                                                  std::string_view action, std::string_view patch,
                                                  const std::string& copyOf = {});
  base::Result<model::Snapshot> saveFileSnapshot(std::string_view repoID, std::string_view path,
                                                 std::string_view action, const std::string& source,
                                                 bool overwrite);
  // The payload of a file snapshot holds the permission bits the restored
  // file gets: a copy keeps its source's, saved bytes get mode (0644 unless
  // the caller knows better, such as the index's mode of the file).
  base::Result<model::Snapshot> saveBytesSnapshot(std::string_view repoID, std::string_view path,
                                                  std::string_view action, std::string_view bytes,
                                                  mode_t mode = 0644);
  // place: where the entry sat in the stash list (encodeStashPlace), empty
  // when unknown; kept so that the restore puts it back there.
  base::Result<model::Snapshot> saveStashSnapshot(std::string_view repoID, std::string_view message,
                                                  std::string_view commit,
                                                  std::string_view place = {});
  void recordSnapshotState(const model::Snapshot& snapshot, const std::string& changedFile);
  // Records in the snapshot folder the state each saved file has now, after
  // the action; a failure is only logged. With finished, the record is
  // written even without states: it then tells that the action ran to its
  // end.
  void recordAbortSnapshotState(const std::string& root, const std::string& folder,
                                bool finished = false);
  base::Err writeSnapshotMeta(const snapshotMeta& meta);
  base::Result<snapshotMeta> readSnapshot(std::string_view snapshotID);
  void removeSnapshot(const snapshotMeta& meta);
  // Housekeeping: removes expired snapshots and orphans (payloads without
  // metadata, temporary files) older than kOrphanGrace, and keeps the count
  // and the payload bytes of the snapshots within the budget
  // (snapshotsToClean). Bytes no record accounts for count nothing: a young
  // orphan may be a save in progress, and it never pushes out a complete
  // snapshot.
  void cleanupSnapshots();
  // Deletes the repository's pin refs (kSnapshotPinPrefix) whose snapshot
  // metadata is gone and which are older than kOrphanGrace (their id is their
  // time). Run when the repository is opened, beside cleanupSnapshots: the
  // store removes snapshots without a runner (delete, purge, housekeeping),
  // so their refs go here. Failures only leave refs for the next time.
  void pruneSnapshotRefs(const base::Context& ctx, const repoState& st);
  // Snapshots that keep their payload in the repository, taken by the
  // caller under the repository's write lock.
  // Drops a stash entry after saving a snapshot of its commit.
  base::Result<model::Snapshot> dropStashWithSnapshot(const base::Context& ctx, repoState& st,
                                                      std::string_view repoID,
                                                      std::string_view ref);
  // Before a push with lease: pins the remote branch's last fetched tip under
  // "refs/larkspire/backup/<id>" and records a snapshot of kind "ref". pushed
  // is the commit about to be published (HEAD when empty). Nothing is saved
  // when the remote-tracking ref is missing or already equals that commit
  // (zero Snapshot).
  base::Result<model::Snapshot> snapshotForcePush(const base::Context& ctx, repoState& st,
                                                  std::string_view repoID, std::string_view remote,
                                                  std::string_view branch,
                                                  std::string_view pushed = {});

  // A work-tree snapshot (kind "abort") of every staged, changed, untracked
  // or conflicted path, or only of paths when given; includeGiven also takes
  // given paths that exist as files, links or folders that hold nothing
  // though the status does not list them. A given path that exists as any
  // other folder (a repository of its own), a FIFO, a socket or a device
  // cannot be kept: then nothing is saved and Unsaved names every such path.
  // The caller holds the write lock where it needs one. Nothing saved: the
  // zero Snapshot and an empty folder. status, when given, is the status the
  // caller read under the lock it still holds, with nothing changed since;
  // otherwise the status is read here.
  struct WorktreeSnapshot {
    model::Snapshot Snapshot;
    std::string Folder;
    std::vector<std::string> Unsaved;
  };
  base::Result<WorktreeSnapshot> snapshotWorktreeMode(
      const base::Context& ctx, repoState& st, std::string_view repoID, std::string_view message,
      std::string_view action, const std::vector<std::string>& paths, bool includeGiven,
      const git::Status* status = nullptr);
  // Removes a work-tree snapshot: its folder and its metadata.
  void removeWorktreeSnapshot(const WorktreeSnapshot& snap);

  // Creates the snapshot folder (0700) when missing; the private fallback
  // folder must be a real folder of this user.
  base::Err ensureDir() const;

 private:
  const std::string dir_;
  const bool fallback_;
  const logging::SLogger logger_;
  const snapshotBudget budget_;
};

}  // namespace larkspire::service
