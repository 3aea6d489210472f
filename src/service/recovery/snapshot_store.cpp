/*
 * Keeps recovery snapshots in one folder, each as a JSON record "<id>.json" plus, for some kinds,
 * a payload of the same id. A save writes the payload first and the record after it, and a removal
 * goes the other way, so an interruption leaves a payload without a record, which cleanupSnapshots
 * later collects. Reads go from the id through readSnapshot to the record, and then through
 * snapshotPayloadPath, which confines the record's Data to the folder. The folder is the shared
 * state: nothing is cached here, and listings, sizes and purges work from what is on disk at the
 * time of the call.
 */
#include "service/recovery/snapshot_store.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "apperr/error.h"
#include "base/fd.h"
#include "base/file.h"
#include "base/path.h"
#include "base/rooted.h"
#include "base/strings.h"
#include "model/json_codec.h"
#include "service/core/digest.h"
#include "service/core/validate.h"
#include "service/recovery/export_destination.h"
#include "service/recovery/path_text.h"
#include "service/recovery/worktree_fs.h"

namespace larkspire::service {
namespace {

namespace fs = std::filesystem;
using apperr::codes::GitSnapshot;

constexpr std::string_view kMetaSuffix = ".json";
// Ids are decimal nanosecond times. One from the present day has 19 digits, so 20 leaves room
// while still bounding the file name.
constexpr size_t kMaxIDDigits = 20;
// Metadata is a few hundred bytes; anything near this is not ours.
constexpr size_t kMetaReadLimit = size_t{1} << 20;
// Kept apart from real limits because readPayload asks for limit + 1 bytes, and this value plus
// one would wrap round to 0.
constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();
constexpr const char* kOtherRepo = "snapshot belongs to another repository";

// ---- the snapshot folder ----

// The snapshot folder with links resolved, fit for reading and deleting in:
// the private fallback folder must be a real folder of this user (a folder
// someone else made under the shared name is never used). A missing folder
// fails with ENOENT.
base::Result<std::string> snapshotRoot(const SnapshotStore& g) {
  const std::string& dir = g.snapshotDir();
  // Only the fallback folder is checked for its owner, and lstat is used so that a link under that
  // name fails the folder test instead of being followed.
  if (g.snapshotDirIsFallback()) {
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0) return base::Fail(base::SystemError(errno, "lstat", dir));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
      return base::Fail(base::Errorf("{} is not a private folder of this user", dir));
    }
  }
  // The resolved name is what payload parents are compared with later, so a link anywhere in the
  // configured path does no harm to that comparison.
  return base::EvalSymlinks(dir);
}

// Every readable record of the folder, in file-name order. A missing folder
// has none; unreadable and undecodable metadata is passed over.
base::Result<std::vector<snapshotMeta>> readAllSnapshots(SnapshotStore& g) {
  auto root = snapshotRoot(g);
  if (!root) {
    // Before the first save there may be no folder at all, which counts as an empty list and not
    // as a failure.
    if (base::IsNotExist(root.error())) return std::vector<snapshotMeta>{};
    return base::Fail(root.error());
  }
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(*root, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    // Only real folders are dropped here. A link named like a record gets through, and is then
    // refused by readSnapshot, which opens with O_NOFOLLOW.
    if (it->symlink_status(typeEc).type() == fs::file_type::directory) continue;
    std::string name = it->path().filename().string();
    if (name.ends_with(kMetaSuffix)) names.push_back(std::move(name));
  }
  if (ec) {
    // The folder can vanish between resolving it and listing it, and that gives the same empty
    // result as a folder missing from the start.
    if (ec == std::errc::no_such_file_or_directory) return std::vector<snapshotMeta>{};
    return base::Fail(base::SystemError(ec.value(), "read folder", *root));
  }
  // Directory order is arbitrary, so sorting gives a repeatable result. Ids of equal length sort
  // by time as well, oldest first.
  std::ranges::sort(names);
  std::vector<snapshotMeta> records;
  for (const auto& name : names) {
    std::string_view id = std::string_view(name).substr(0, name.size() - kMetaSuffix.size());
    // One bad record must not hide the others, so its error is dropped here and the loop goes on.
    if (auto meta = g.readSnapshot(id)) records.push_back(std::move(*meta));
  }
  return records;
}

struct payloadBytes {
  std::string bytes;
  bool truncated = false;
};

// The payload "data" names, confined to the snapshot folder: at most limit
// bytes, with truncated set when there was more.
base::Result<payloadBytes> readPayload(const std::string& dir, std::string_view data,
                                       size_t limit) {
  // The record's text is not used as a path directly: this call refuses a payload that is not a
  // direct child of the folder.
  const std::string path = TRY(snapshotPayloadPath(dir, data));
  // Opened by name in the folder held open, never by the path again.
  const base::Root folder = TRY(base::Root::Open(base::DirName(path)));
  const std::string name = base::BaseName(path);
  payloadBytes out;
  // One byte beyond the limit is requested to learn whether there is more. With limit 100, a file
  // of 100 bytes comes back whole, while one of 250 gives 101 bytes, is cut to 100 and is marked
  // truncated.
  out.bytes = TRY(folder.ReadFile(name, limit == kNoLimit ? kNoLimit : limit + 1));
  if (out.bytes.size() > limit) {
    out.bytes.resize(limit);
    out.truncated = true;
  }
  return out;
}

// Saves a snapshot whose payload is the one file "<id><suffix>": write
// produces it and returns its size, then the metadata follows. Nothing stays
// behind when either step fails.
base::Result<model::Snapshot> saveSingleFile(
    SnapshotStore& g, std::string_view repoID, std::string_view path, std::string_view action,
    const std::string& kind, bool overwrite, std::string_view suffix,
    const std::function<base::Result<int64_t>(const std::string&)>& write) {
  // The one reading of the clock supplies both the id and CreatedAt, so the file names and the
  // recorded time agree.
  const base::Time now = base::Time::Now().UTC();
  const std::string id = std::to_string(now.UnixNano());
  if (auto err = g.ensureDir()) {
    return base::Fail(apperr::Wrap(GitSnapshot, "git.snapshot.mkdir", err));
  }
  // The path stored in the record has to be absolute, since snapshotPayloadPath refuses Data that
  // does not begin with a slash.
  auto dir = base::AbsPath(g.snapshotDir());
  if (!dir) return base::Fail(apperr::Wrap(GitSnapshot, "git.snapshot.mkdir", dir.error()));
  const std::string payload = *dir + "/" + id + std::string(suffix);

  // The payload is complete before a record mentions it, so a listed snapshot never points at a
  // file still being written.
  auto bytes = write(payload);
  if (!bytes) {
    ::unlink(payload.c_str());
    return base::Fail(bytes.error());
  }
  // Expected starts out empty. recordSnapshotState fills it in later for file and patch snapshots.
  snapshotMeta meta{.ID = id,
                    .RepoID = std::string(repoID),
                    .Path = std::string(path),
                    .Kind = kind,
                    .Action = std::string(action),
                    .Data = payload,
                    .Expected = {},
                    .Overwrite = overwrite,
                    .Files = 1,
                    .CreatedAt = now};
  if (auto err = g.writeSnapshotMeta(meta)) {
    ::unlink(payload.c_str());
    return base::Fail(err);
  }
  // Built from the values at hand instead of through snapshotModel, with the size that write
  // returned, so the new payload need not be looked up again.
  return model::Snapshot{.ID = meta.ID,
                         .RepoID = meta.RepoID,
                         .Path = meta.Path,
                         .Kind = meta.Kind,
                         .Action = meta.Action,
                         .Bytes = *bytes,
                         .Files = 1,
                         .CreatedAt = now};
}

// The default mode keeps the payload readable by its owner only. saveBytesSnapshot passes a mode
// of its own.
base::Result<int64_t> writeBytesPayload(const std::string& payload, std::string_view bytes,
                                        mode_t mode = 0600) {
  if (auto err = base::WriteFileAtomic(payload, bytes, mode)) {
    return base::Fail(apperr::Wrap(GitSnapshot, "git.snapshot.write", err));
  }
  return static_cast<int64_t>(bytes.size());
}

}  // namespace

// Touches no file: the folder is made by ensureDir, which saveSingleFile calls before it writes.
SnapshotStore::SnapshotStore(std::string dir, bool fallback, logging::SLogger logger,
                             snapshotBudget budget)
    : dir_(std::move(dir)), fallback_(fallback), logger_(std::move(logger)), budget_(budget) {}

// ---- plain file access ----

base::Result<base::UniqueFd> openRegular(const std::string& path, int extraFlags) {
  return base::OpenRegular(path, extraFlags);
}

base::Result<std::string> readUpTo(int fd, size_t limit, const std::string& path) {
  return base::ReadUpTo(fd, limit, path);
}

// ---- plain helpers ----

bool validSnapshotID(std::string_view id) {
  // Digits alone mean an id can hold neither a slash nor a dot, so it can be joined to the folder
  // name as it stands. For example, "../x" and the empty id are refused.
  return !id.empty() && id.size() <= kMaxIDDigits &&
         std::ranges::all_of(id, [](char c) { return c >= '0' && c <= '9'; });
}

base::Result<std::string> encodeSnapshotMeta(const snapshotMeta& meta) {
  // Exceptions derived from std::exception that arise while building or dumping the JSON become an
  // error result, so callers have one way of failing to handle.
  try {
    model::Json j = model::Json::object();
    model::codec::Put(j, "id", meta.ID);
    model::codec::Put(j, "repoId", meta.RepoID);
    // The path is stored in the form pathText gives and is turned back by pathFromText in
    // decodeSnapshotMeta, so the two must change together.
    model::codec::Put(j, "path", pathText(meta.Path));
    model::codec::Put(j, "kind", meta.Kind);
    model::codec::Put(j, "action", meta.Action, true);
    model::codec::Put(j, "data", meta.Data);
    model::codec::Put(j, "expected", meta.Expected, true);
    model::codec::Put(j, "overwrite", meta.Overwrite, true);
    model::codec::Put(j, "files", meta.Files, true);
    model::codec::Put(j, "createdAt", meta.CreatedAt.UTC());
    return model::Dump(j);
  } catch (const std::exception& e) {
    return base::Fail(base::Errorf("encode snapshot metadata: {}", e.what()));
  }
}

base::Result<snapshotMeta> decodeSnapshotMeta(std::string_view text) {
  snapshotMeta meta;
  // The key names must match those in encodeSnapshotMeta, or records already in the folder lose
  // the field when read.
  base::Err err = model::codec::Decode(text, meta, [](model::codec::Reader& r, snapshotMeta& m) {
    r.Get("id", m.ID);
    r.Get("repoId", m.RepoID);
    r.Get("path", m.Path);
    // Converted straight after reading, so that code outside the codec sees the real path and
    // never its stored form.
    m.Path = pathFromText(m.Path);
    r.Get("kind", m.Kind);
    r.Get("action", m.Action);
    r.Get("data", m.Data);
    r.Get("expected", m.Expected);
    r.Get("overwrite", m.Overwrite);
    r.Get("files", m.Files);
    r.Get("createdAt", m.CreatedAt);
  });
  if (err) return base::Fail(base::Errorf("decode snapshot metadata: {}", err.what()));
  return meta;
}

// Accepts only direct children of the folder. If dir "/a/s" is a link to "/b/s", then
// "/a/s/12.patch" has the parent "/b/s" and yields "/b/s/12.patch", while "/a/s/sub/12.patch" has
// the parent "/b/s/sub" and is refused.
base::Result<std::string> snapshotPayloadPath(const std::string& dir, std::string_view data) {
  if (data.empty() || data.front() != '/') {
    return base::Fail(
        base::Errorf("snapshot payload {} is not an absolute path", base::Quote(data)));
  }
  // Cleaned before it is split, so that dot elements are gone when the parent and the last name
  // are taken.
  const std::string clean = base::CleanPath(data);
  const std::string root = TRY(base::EvalSymlinks(dir));
  auto parent = base::EvalSymlinks(base::DirName(clean));
  if (clean == "/" || !parent || *parent != root) {
    return base::Fail(
        base::Errorf("snapshot payload {} lies outside the snapshot folder", base::Quote(data)));
  }
  // The last element is deliberately left unresolved: if it is a link, callers get the link
  // itself, which removeSnapshot depends on to delete the link and not its target.
  return root + "/" + base::BaseName(clean);
}

base::Result<std::string> pathSnapshotState(const std::string& path) {
  // AT_FDCWD makes a relative path count from the current directory, while an absolute path is
  // taken as it is.
  return entryState(AT_FDCWD, path);
}

model::Snapshot snapshotModel(const snapshotMeta& meta, const std::string& dir) {
  model::Snapshot s{.ID = meta.ID,
                    .RepoID = meta.RepoID,
                    .Path = meta.Path,
                    .Kind = meta.Kind,
                    .Action = meta.Action,
                    .Bytes = snapshotSize(meta, dir),
                    .Files = meta.Files,
                    .CreatedAt = meta.CreatedAt};
  // A record without an action gets one from its kind: abort and stash have their own, and the
  // remaining kinds count as a discard.
  if (s.Action.empty()) {
    if (s.Kind == model::snapshot_kind::Abort) {
      s.Action = model::snapshot_action::Abort;
    } else if (s.Kind == model::snapshot_kind::Stash) {
      s.Action = model::snapshot_action::StashDrop;
    } else {
      s.Action = model::snapshot_action::Discard;
    }
  }
  // A count of 0 is shown as 1, except for a stash, whose Data names no file in the folder.
  if (s.Files == 0 && s.Kind != model::snapshot_kind::Stash) s.Files = 1;
  return s;
}

int64_t snapshotSize(const snapshotMeta& meta, const std::string& dir) {
  if (meta.Kind == model::snapshot_kind::Stash) return 0;
  auto path = snapshotPayloadPath(dir, meta.Data);
  // Ref records also end here: their Data is an object id and not an absolute path, so they take
  // no space in the budget.
  if (!path) return 0;
  auto regularSize = [](const std::string& p) -> int64_t {
    struct stat st;
    // Using lstat means a link counts as 0 bytes, not as the size of its target.
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return st.st_size;
  };
  struct stat st;
  // A work-tree snapshot is a folder, so its size is the sum over the files below it. Entries that
  // cannot be read are passed over, which makes this the total of what could be seen.
  if (meta.Kind == model::snapshot_kind::Abort && ::lstat(path->c_str(), &st) == 0 &&
      S_ISDIR(st.st_mode)) {
    int64_t total = 0;
    (void)base::WalkFiles(
        *path,
        [&](const std::string&, const std::string& abs) {
          total += regularSize(abs);
          return true;
        },
        /*stopOnError=*/false);
    return total;
  }
  return regularSize(*path);
}

std::vector<std::string> snapshotTreePaths(const std::string& folder, size_t limit) {
  std::vector<std::string> paths;
  // Needed because the visitor adds a path before it checks the limit, so a limit of 0 would still
  // return one.
  if (limit == 0) return paths;
  (void)base::WalkFiles(
      folder,
      [&](const std::string& rel, const std::string&) {
        paths.push_back(rel);
        // Returning false ends the walk at the limit. The sort comes afterwards, so a cut list
        // holds the first paths met, in order, and not the alphabetically first ones of the whole
        // tree.
        return paths.size() < limit;
      },
      /*stopOnError=*/false);
  std::ranges::sort(paths);
  return paths;
}

base::Err copyFile(const std::string& source, const std::string& destination) {
  return base::CopyFile(source, destination);
}

base::Result<int64_t> copySnapshotDir(const std::string& source, const std::string& destination) {
  struct stat st;
  if (::lstat(source.c_str(), &st) != 0)
    return base::Fail(base::SystemError(errno, "lstat", source));
  // Checked with lstat, so a link to a folder is refused as a source just as a plain file is.
  if (!S_ISDIR(st.st_mode)) return base::Fail(base::Errorf("{} is not a folder", source));
  return copyEntryInto(source, destination);
}

base::Err walkSnapshotEntries(const std::string& folder, const snapshotWalkVisitor& visit,
                              bool stopOnError) {
  return base::WalkFiles(folder, visit, stopOnError);
}

std::string abortTreeFolder(const std::string& folder) {
  // The saved tree sits one level below the payload folder. Listing and export look here, while
  // snapshotSize and removeSnapshot take the payload folder as a whole.
  return folder + "/files";
}

bool snapshotPurgeable(const snapshotMeta& meta, base::Time now) {
  // The comparison is negated so that a record exactly kSnapshotMaxAge old already counts as
  // expired.
  return !(meta.CreatedAt > now.Add(-kSnapshotMaxAge));
}

// Picks what housekeeping removes: first by age, then by budget, newest kept first. Take one
// repository, Count 4, Bytes 100 and sizes 40, 30, 50, 10 from newest to oldest, all past the
// grace. The first is guarded, the second brings the total to 70, the third would make 120 and
// goes, and the fourth makes 80 and stays. With Count 2 the third and fourth both go.
std::vector<snapshotMeta> snapshotsToClean(
    std::vector<snapshotMeta> records, base::Time now,
    const std::function<int64_t(const snapshotMeta&)>& sizeOf, const snapshotBudget& budget) {
  const base::Time cutoff = now.Add(-kSnapshotMaxAge);
  const base::Time young = now.Add(-kOrphanGrace);
  std::vector<snapshotMeta> remove;
  std::vector<snapshotMeta> kept;
  for (auto& meta : records) (meta.CreatedAt < cutoff ? remove : kept).push_back(std::move(meta));
  // The order carries meaning below: the first record met for a repository must be its newest, and
  // the index i is a rank by age.
  std::ranges::stable_sort(
      kept, [](const snapshotMeta& a, const snapshotMeta& b) { return a.CreatedAt > b.CreatedAt; });

  // The snapshots the budget never takes, and their bytes, counted first.
  std::vector<bool> guarded(kept.size());
  // The views point into the strings of kept, so kept must not be reordered or moved from while
  // this set is in use.
  std::set<std::string_view> repos;
  int64_t total = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    // The insert must stand first so that it runs for young records too. Were it skipped for one,
    // an older record of the same repository would pass for its newest and be guarded.
    guarded[i] = repos.insert(kept[i].RepoID).second || kept[i].CreatedAt > young;
    if (guarded[i]) total += sizeOf(kept[i]);
  }
  for (size_t i = 0; i < kept.size(); ++i) {
    if (guarded[i]) continue;
    // The rank includes guarded records, so they use up places in the count although they are
    // never removed for it.
    if (i >= budget.Count) {
      remove.push_back(std::move(kept[i]));
      continue;
    }
    const int64_t size = sizeOf(kept[i]);
    // A total that exactly meets the budget still fits. A record that does not fit adds nothing to
    // the total, so a smaller, older one can still be kept.
    if (total + size > budget.Bytes) {
      remove.push_back(std::move(kept[i]));
    } else {
      total += size;
    }
  }
  return remove;
}

// Judges by name and by the missing record only. How old the entry is must be checked by the
// caller, since a save in progress looks the same.
bool snapshotOrphan(int dirFd, const std::string& name) {
  // Hidden names with this marker are taken for unfinished temporary files, which have no record
  // to look for.
  if (name.starts_with('.') && name.find(".tmp-") != std::string::npos) return true;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || !validSnapshotID(std::string_view(name).substr(0, dot))) {
    return false;
  }
  const std::string_view suffix = std::string_view(name).substr(dot);
  // The ".json" suffix is not in this list, so a record is never taken for an orphan, even one
  // that cannot be decoded.
  if (suffix != ".patch" && suffix != ".file" && suffix != ".abort") return false;
  struct stat st;
  const std::string meta = name.substr(0, dot) + std::string(kMetaSuffix);
  // Only a definite "no such file" makes an orphan. Another error, such as a denied lookup, leaves
  // the payload alone.
  return ::fstatat(dirFd, meta.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// ---- Git: saving ----

std::string patchFileCopy(std::string_view patchPayload) {
  // For example, "/s/12.patch" gives "/s/12.file". The copy shares the id, so snapshotOrphan ties
  // it to the same record.
  std::string_view stem = patchPayload;
  if (stem.ends_with(".patch")) stem.remove_suffix(std::string_view(".patch").size());
  return std::string(stem) + ".file";
}

base::Result<model::Snapshot> SnapshotStore::savePatchSnapshot(std::string_view repoID,
                                                               std::string_view path,
                                                               std::string_view action,
                                                               std::string_view patch,
                                                               const std::string& copyOf) {
  return saveSingleFile(*this, repoID, path, action, model::snapshot_kind::Patch, false, ".patch",
                        [&](const std::string& payload) -> base::Result<int64_t> {
                          // The size returned is that of the patch text. If the copy below fails,
                          // the partial copy is unlinked here and the patch by saveSingleFile.
                          const int64_t size = TRY(writeBytesPayload(payload, patch));
                          if (copyOf.empty()) return size;
                          const std::string copy = patchFileCopy(payload);
                          if (auto err = copyFile(copyOf, copy)) {
                            ::unlink(copy.c_str());
                            return base::Fail(apperr::Wrap(GitSnapshot, "git.snapshot.copy", err));
                          }
                          return size;
                        });
}

base::Result<model::Snapshot> SnapshotStore::saveFileSnapshot(std::string_view repoID,
                                                              std::string_view path,
                                                              std::string_view action,
                                                              const std::string& source,
                                                              bool overwrite) {
  return saveSingleFile(*this, repoID, path, action, model::snapshot_kind::File, overwrite, ".file",
                        [&](const std::string& payload) -> base::Result<int64_t> {
                          if (auto err = copyFile(source, payload)) {
                            return base::Fail(apperr::Wrap(GitSnapshot, "git.snapshot.copy", err));
                          }
                          struct stat st;
                          // Measured on the finished copy, since the source may have changed by
                          // now. A failed stat reports 0 and does not throw away a snapshot that
                          // was saved.
                          return ::stat(payload.c_str(), &st) == 0 ? int64_t{st.st_size}
                                                                   : int64_t{0};
                        });
}

base::Result<model::Snapshot> SnapshotStore::saveBytesSnapshot(std::string_view repoID,
                                                               std::string_view path,
                                                               std::string_view action,
                                                               std::string_view bytes,
                                                               mode_t mode) {
  // The mask keeps only the permission bits, so a full mode such as 0100755 becomes 0755.
  return saveSingleFile(
      *this, repoID, path, action, model::snapshot_kind::File, false, ".file",
      [&](const std::string& payload) { return writeBytesPayload(payload, bytes, mode & 0777); });
}

// Stores the state changedFile has at the moment of the call, so call it once the change the
// snapshot guards against is finished. Failures are only logged: the snapshot itself is already
// saved and stays usable without this state.
void SnapshotStore::recordSnapshotState(const model::Snapshot& snapshot,
                                        const std::string& changedFile) {
  if (snapshot.ID.empty()) return;
  // For a ref snapshot Expected holds the new object id, which must not be overwritten with a file
  // state.
  if (snapshot.Kind != model::snapshot_kind::File && snapshot.Kind != model::snapshot_kind::Patch) {
    return;
  }
  auto state = pathSnapshotState(changedFile);
  if (!state) {
    logger().Warn("snapshot state not recorded", "snapshot", snapshot.ID, "error", state.error());
    return;
  }
  // The record is read back because the model has no Data or Overwrite. Only Expected is changed
  // before it is written again.
  auto meta = readSnapshot(snapshot.ID);
  if (!meta) {
    logger().Warn("snapshot metadata not read", "snapshot", snapshot.ID, "error", meta.error());
    return;
  }
  // A patch's state matters only to the copy kept beside it.
  if (meta->Kind == model::snapshot_kind::Patch &&
      ::access(patchFileCopy(meta->Data).c_str(), F_OK) != 0) {
    return;
  }
  meta->Expected = *state;
  if (auto err = writeSnapshotMeta(*meta)) {
    logger().Warn("snapshot state not written", "snapshot", snapshot.ID, "error", err);
  }
}

// ---- Git: metadata ----

// Written through a temporary file and a rename: the rewrite that records the
// expected state must never leave a torn record, which would lose the
// snapshot.
base::Err SnapshotStore::writeSnapshotMeta(const snapshotMeta& meta) {
  // The id becomes part of a file name below, so it is checked before it is used.
  if (!validSnapshotID(meta.ID)) {
    return apperr::Wrap(GitSnapshot, "git.snapshot.meta",
                        base::Errorf("invalid snapshot id {}", base::Quote(meta.ID)));
  }
  auto text = encodeSnapshotMeta(meta);
  if (!text) return apperr::Wrap(GitSnapshot, "git.snapshot.encode", text.error());
  return apperr::Wrap(
      GitSnapshot, "git.snapshot.meta",
      base::WriteFileAtomic(snapshotDir() + "/" + meta.ID + std::string(kMetaSuffix), *text, 0600));
}

base::Result<snapshotMeta> SnapshotStore::readSnapshot(std::string_view snapshotID) {
  // The id may come from a caller's request, and this check precedes its use in a path.
  if (!validSnapshotID(snapshotID)) {
    return base::Fail(base::Errorf("invalid snapshot id {}", base::Quote(snapshotID)));
  }
  const std::string root = TRY(snapshotRoot(*this));
  const std::string path = root + "/" + std::string(snapshotID) + std::string(kMetaSuffix);
  base::UniqueFd fd = TRY(openRegular(path, O_NOFOLLOW));
  // Reading one byte past the limit tells a record of exactly 1048576 bytes, which is accepted,
  // from a larger one, which is refused.
  const std::string text = TRY(readUpTo(fd.get(), kMetaReadLimit + 1, path));
  if (text.size() > kMetaReadLimit) return base::Fail(base::Errorf("{} is too large", path));
  auto meta = decodeSnapshotMeta(text);
  if (!meta) return base::Fail(base::Wrap(meta.error(), path));
  // The record's id names its files; one that differs from its file name is
  // not a record of this folder.
  if (meta->ID != snapshotID) {
    return base::Fail(base::Errorf("{} holds snapshot {}", path, base::Quote(meta->ID)));
  }
  return meta;
}

void SnapshotStore::removeSnapshot(const snapshotMeta& meta) {
  auto root = snapshotRoot(*this);
  if (!root) return;
  // The record goes first: a removal cut short (the program killed while a
  // large payload is being deleted) leaves a payload without a record, an
  // orphan housekeeping takes away, never a listed snapshot whose payload is
  // partly gone.
  if (validSnapshotID(meta.ID)) {
    ::unlink((*root + "/" + meta.ID + std::string(kMetaSuffix)).c_str());
  }
  // The Data of these two kinds is not a file in the folder, so only their record is removed.
  if (meta.Kind != model::snapshot_kind::Stash && meta.Kind != model::snapshot_kind::Ref) {
    // The last element is never followed: a link is removed, not its target.
    if (auto payload = snapshotPayloadPath(*root, meta.Data)) {
      std::error_code ec;
      // Handles both a single file and a whole work-tree folder. The error goes into ec and is
      // dropped, as the record is dealt with by now.
      fs::remove_all(*payload, ec);
      if (meta.Kind == model::snapshot_kind::Patch) ::unlink(patchFileCopy(*payload).c_str());
    } else {
      logger().Warn("snapshot payload left in place", "snapshot", meta.ID, "error",
                    payload.error());
    }
  }
}

// ---- Git: what the screens call ----

base::Result<std::vector<model::Snapshot>> SnapshotStore::Snapshots(std::string_view repoID) {
  auto records = readAllSnapshots(*this);
  if (!records) return base::Fail(apperr::Wrap(GitSnapshot, "git.snapshots", records.error()));
  std::vector<model::Snapshot> out;
  for (const auto& meta : *records) {
    if (meta.RepoID == repoID) out.push_back(snapshotModel(meta, snapshotDir()));
  }
  // Newest first. Records with equal times keep the file-name order from readAllSnapshots.
  std::ranges::stable_sort(out, [](const model::Snapshot& a, const model::Snapshot& b) {
    return a.CreatedAt > b.CreatedAt;
  });
  return out;
}

base::Result<model::SnapshotDetail> SnapshotStore::SnapshotDetail(std::string_view repoID,
                                                                  std::string_view snapshotID) {
  constexpr const char* op = "git.snapshot.read";
  auto meta = readSnapshot(snapshotID);
  if (!meta) return base::Fail(apperr::Wrap(GitSnapshot, op, meta.error()));
  // An id alone is not enough: the record must belong to the repository asked about.
  // DeleteSnapshot and ExportSnapshot make the same check.
  if (meta->RepoID != repoID) return base::Fail(apperr::New(GitSnapshot, op, kOtherRepo));

  model::SnapshotDetail detail;
  // Assigns only the inherited part, so the listing and the detail view show the same values. The
  // fields of the detail itself are filled in by kind below.
  static_cast<model::Snapshot&>(detail) = snapshotModel(*meta, snapshotDir());
  const std::string& kind = meta->Kind;
  if (kind != model::snapshot_kind::Stash) detail.SourcePath = meta->Data;

  if (kind == model::snapshot_kind::File || kind == model::snapshot_kind::Patch) {
    auto payload = readPayload(snapshotDir(), meta->Data, kSnapshotPreviewLimit);
    if (!payload) return base::Fail(apperr::Wrap(GitSnapshot, op, payload.error()));
    detail.Truncated = payload->truncated;
    // A file counts as binary when the part that was read holds a NUL byte, and then no preview is
    // given.
    detail.Binary =
        kind == model::snapshot_kind::File && payload->bytes.find('\0') != std::string::npos;
    if (!detail.Binary) detail.Preview = std::move(payload->bytes);
  } else if (kind == model::snapshot_kind::Abort) {
    auto folder = snapshotPayloadPath(snapshotDir(), meta->Data);
    if (!folder) return base::Fail(apperr::Wrap(GitSnapshot, op, folder.error()));
    detail.Paths = snapshotTreePaths(abortTreeFolder(*folder), kSnapshotPathLimit);
  } else if (kind == model::snapshot_kind::Stash) {
    detail.Preview = meta->Data;
  } else if (kind == model::snapshot_kind::Ref) {
    // Split at the first slash, since a branch name may contain more of them: "origin/feature/x"
    // gives remote "origin" and branch "feature/x".
    if (auto slash = meta->Path.find('/'); slash != std::string::npos) {
      detail.Remote = meta->Path.substr(0, slash);
      detail.Branch = meta->Path.substr(slash + 1);
    }
    detail.OldOID = meta->Data;
    detail.NewOID = meta->Expected;
  }
  return detail;
}

base::Err SnapshotStore::DeleteSnapshot(std::string_view repoID, std::string_view snapshotID) {
  constexpr const char* op = "git.snapshot.delete";
  auto meta = readSnapshot(snapshotID);
  if (!meta) return apperr::Wrap(GitSnapshot, op, meta.error());
  if (meta->RepoID != repoID) return apperr::New(GitSnapshot, op, kOtherRepo);
  // This call reports nothing back, so success here means the record was found and belongs to the
  // repository.
  removeSnapshot(*meta);
  return nullptr;
}

base::Result<int64_t> SnapshotStore::PurgeExpiredSnapshots(std::string_view repoID) {
  auto records = readAllSnapshots(*this);
  if (!records) {
    return base::Fail(apperr::Wrap(GitSnapshot, "git.snapshots.purge", records.error()));
  }
  // Read once, so that the records are all judged against the same moment.
  const base::Time now = base::Time::Now();
  int64_t removed = 0;
  for (const auto& meta : *records) {
    // Age alone decides here: unlike the budget step of the cleanup, a repository's newest
    // snapshot gets no protection.
    if (meta.RepoID != repoID || !snapshotPurgeable(meta, now)) continue;
    removeSnapshot(meta);
    ++removed;
  }
  return removed;
}

namespace {

// The bytes of the one regular file a work-tree snapshot's folder saved;
// none when it saved none, more, or a link.
std::optional<std::string> singleSavedFile(const std::string& dir, const std::string& data) {
  auto folder = snapshotPayloadPath(dir, data);
  if (!folder) return std::nullopt;
  const std::string tree = abortTreeFolder(*folder);
  std::string only;
  int found = 0;
  (void)walkSnapshotEntries(
      tree,
      [&](const std::string& rel, const std::string&) {
        only = rel;
        // Stops at the second entry: two are enough to rule out a single file, and a large tree
        // need not be walked to its end.
        return ++found < 2;
      },
      /*stopOnError=*/true);
  if (found != 1) return std::nullopt;
  // Read by descriptor below the folder, a link never followed.
  auto root = base::Root::Open(tree, {.Links = base::RootLinks::Never});
  if (!root) return std::nullopt;
  auto bytes = root->ReadFile(only, kNoLimit);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

base::Err SnapshotStore::ExportSnapshot(std::string_view repoID, std::string_view snapshotID,
                                        std::string_view destination) {
  constexpr const char* op = "git.snapshot.export";
  // The destination is a file name: taken literally, only an empty one (or
  // one inside a Git folder) refused.
  const std::string dest = TRY(exportDestination(op, destination));
  auto meta = readSnapshot(snapshotID);
  if (!meta) return apperr::Wrap(GitSnapshot, op, meta.error());
  if (meta->RepoID != repoID) return apperr::New(GitSnapshot, op, kOtherRepo);
  std::string bytes;
  if (meta->Kind == model::snapshot_kind::File || meta->Kind == model::snapshot_kind::Patch) {
    // The preview limit does not apply to an export, so the whole payload is read into memory.
    auto payload = readPayload(snapshotDir(), meta->Data, kNoLimit);
    if (!payload) return apperr::Wrap(GitSnapshot, op, payload.error());
    bytes = std::move(payload->bytes);
  } else if (auto single = meta->Kind == model::snapshot_kind::Abort
                               ? singleSavedFile(snapshotDir(), meta->Data)
                               : std::nullopt) {
    // A work-tree snapshot of one file (what a pull saved from its way, say)
    // is exported as that file.
    bytes = std::move(*single);
  } else {
    // Reached by stash and ref snapshots, and by work-tree snapshots for which singleSavedFile
    // found no single file.
    return apperr::New(GitSnapshot, op, "this snapshot has no file to export");
  }
  // A failed export leaves what was at the destination as it was.
  return apperr::Wrap(apperr::codes::IO, op, base::WriteFileAtomic(dest, bytes, 0600));
}

// ---- Git: housekeeping ----

namespace {

base::Time modified(const struct stat& st) {
  return base::Time::FromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

// The latest modification of the entry at path or of anything below it
// (links not followed): a save in progress keeps touching its folder's
// entries, not the folder itself.
base::Time latestChange(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return base::Time::Now();  // keep what cannot be seen
  base::Time latest = modified(st);
  if (!S_ISDIR(st.st_mode)) return latest;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    // An entry can disappear while the walk is under way, and it then has no say in the result.
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    if (const base::Time t = modified(st); t > latest) latest = t;
  }
  // A walk that broke off may have missed a recent change, so the entry is reported as changed
  // just now and removeOrphans keeps it.
  return ec ? base::Time::Now() : latest;
}

// Removes the orphans of the folder root that have not changed since before
// cutoff.
void removeOrphans(const std::string& root, base::Time cutoff) {
  // The folder is held open so that the listing and the record lookups in snapshotOrphan refer to
  // the same folder.
  base::UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) return;
  auto names = base::ListDir(dir.get(), root);
  if (!names) return;
  for (const std::string& name : *names) {
    if (!snapshotOrphan(dir.get(), name)) continue;
    const std::string path = root + "/" + name;
    // Something younger than the cutoff may be a payload whose record is about to be written.
    if (!(latestChange(path) < cutoff)) continue;
    std::error_code ec;
    fs::remove_all(path, ec);  // a link is removed, never followed
  }
}

}  // namespace

// Runs over the whole folder, across repositories: orphans go first, then what snapshotsToClean
// picks. It returns nothing, and gives up quietly when the folder cannot be read.
void SnapshotStore::cleanupSnapshots() {
  auto records = readAllSnapshots(*this);
  if (!records) return;
  auto root = snapshotRoot(*this);
  if (!root) return;
  const base::Time now = base::Time::Now();
  removeOrphans(*root, now.Add(-kOrphanGrace));

  // Only the snapshots' own payloads count against the budget: the orphans
  // left are younger than the grace and may be a save in progress, which
  // must never push out a snapshot that is complete.
  const std::string& dir = snapshotDir();
  // Measured up front, before the records are moved into snapshotsToClean. The id works as a key
  // because readSnapshot accepts a record only under its own file name.
  std::map<std::string, int64_t> sizes;
  for (const auto& meta : *records) sizes[meta.ID] = snapshotSize(meta, dir);
  auto doomed = snapshotsToClean(
      std::move(*records), now, [&](const snapshotMeta& meta) { return sizes[meta.ID]; }, budget_);
  for (const auto& meta : doomed) removeSnapshot(meta);
}

base::Err SnapshotStore::ensureDir() const {
  const SnapshotStore& g = *this;
  // The fallback name is shared, so it needs the stricter call. An ordinary folder is created with
  // its missing parents, open to the owner only.
  if (g.snapshotDirIsFallback()) return base::EnsurePrivateDir(g.snapshotDir());
  return base::MkdirAll(g.snapshotDir(), 0700);
}

}  // namespace larkspire::service
