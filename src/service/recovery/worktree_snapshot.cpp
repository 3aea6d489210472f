// Work-tree snapshots (kind "abort"): the copies of many entries taken before
// a hard reset, an abort or a batch discard, the state the entries were left
// in by the action, and putting the copies back.

#include "service/recovery/worktree_snapshot.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <set>
#include <system_error>
#include <unordered_set>

#include "apperr/error.h"
#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "git/content_status.h"
#include "git/diff.h"
#include "git/index_commands.h"
#include "git/operation.h"
#include "git/status.h"
#include "model/json_codec.h"
#include "service/core/classify.h"
#include "service/core/conflict_guard.h"
#include "service/core/patch_plan.h"
#include "service/core/repo_state.h"
#include "service/recovery/conflict_stages.h"
#include "service/recovery/head_move.h"
#include "service/recovery/operation_state.h"
#include "service/recovery/snapshot_store.h"
#include "service/recovery/worktree_fs.h"

namespace larkspire::service {
namespace {

namespace fs = std::filesystem;
using apperr::codes::GitRestore;
using apperr::codes::GitSnapshot;

// "expected.json" is ours and small; anything near this is not.
constexpr size_t kStatesReadLimit = size_t{256} << 20;

// A control file of a work-tree snapshot, written whole or not at all.
base::Err writeJsonFile(const std::string& path, const model::Json& j) {
  try {
    return base::WriteFileAtomic(path, model::Dump(j), 0600);
  } catch (const std::exception& e) {
    return base::Errorf("encode {}: {}", path, e.what());
  }
}

void removeTree(const std::string& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
}

// Runs head followed by the paths, in chunks so that a long list never
// exceeds what one command line holds (all: once, without paths), and joins
// the outputs. The first failure ends it.
base::Result<std::string> outputOverPaths(const base::Context& ctx, const git::Runner& runner,
                                          const std::vector<std::string>& head,
                                          const std::vector<std::string>& paths, bool all) {
  if (all) return runner.Output(ctx, head);
  const git::Runner literal = runner.Literal();
  std::string out;
  for (size_t i = 0; i < paths.size();) {
    std::vector<std::string> args = head;
    size_t bytes = 0;
    for (; i < paths.size() && (bytes == 0 || bytes + paths[i].size() < kBatchPathBytes); ++i) {
      bytes += paths[i].size() + 1;
      args.push_back(paths[i]);
    }
    out += TRY(literal.Output(ctx, args));
  }
  return out;
}

// The staged diff of the paths (of everything when all), in binary form so
// that it can be applied again. It has its own context (a user's
// diff.context must not make it unappliable), no conversion for display and
// no renames, so that each file's section stands on its own. A failing diff
// gives nothing.
std::string stagedDiff(const base::Context& ctx, const git::Runner& runner,
                       const std::vector<std::string>& paths, bool all) {
  return outputOverPaths(ctx, runner,
                         {"diff", "--cached", "--binary", "--no-color", "--no-ext-diff",
                          "--no-textconv", "--no-renames", "--unified=3", "--"},
                         paths, all)
      .value_or(std::string());
}

// The index entries of the paths (of everything when all), every stage.
base::Result<std::vector<indexEntry>> indexEntries(const base::Context& ctx,
                                                   const git::Runner& runner,
                                                   const std::vector<std::string>& paths,
                                                   bool all) {
  return parseStageListing(
      TRY(outputOverPaths(ctx, runner, {"ls-files", "--stage", "-z", "--"}, paths, all)));
}

// The objects of the entries, each once; gitlinks name commits of another
// repository and are left out.
std::set<std::string> blobsOf(const std::vector<indexEntry>& entries) {
  std::set<std::string> blobs;
  for (const indexEntry& e : entries) {
    if (e.mode != "160000") blobs.insert(e.object);
  }
  return blobs;
}

// What a given path names inside the work tree at root, as a snapshot can
// keep it: a regular file or symbolic link (kept as a link) is copied, a
// folder that holds nothing is recorded with its permission bits, and any
// other folder (a repository of its own, say) cannot be kept, nor can a
// FIFO, socket or device. A missing path holds nothing to keep.
struct givenEntry {
  enum Kind { nothing, copied, emptyFolder, unsaved } kind = nothing;
  mode_t mode = 0;
};
givenEntry givenEntryAt(const std::string& root, const std::string& rel) {
  auto parent = openWorktreeParent(root, rel, false);
  if (!parent || !parent->dir.valid()) return {};
  struct stat st;
  if (::fstatat(parent->dir.get(), parent->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return {givenEntry::copied};
  if (!S_ISDIR(st.st_mode)) return {givenEntry::unsaved};
  const int fd = ::openat(parent->dir.get(), parent->name.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {givenEntry::unsaved};
  const base::UniqueFd folder(fd);
  auto names = base::ListDir(folder.get(), rel);
  if (!names || !names->empty()) return {givenEntry::unsaved};
  return {givenEntry::emptyFolder, static_cast<mode_t>(st.st_mode & 07777)};
}

// Pins the objects under ref through a tree naming each by its own id, so
// that no garbage collection can drop them while the ref stands.
base::Err pinObjects(const base::Context& ctx, const git::Runner& runner,
                     const std::set<std::string>& blobs, const std::string& ref) {
  std::string entries;
  for (const std::string& oid : blobs) entries += "100644 blob " + oid + "\t" + oid + '\0';
  git::Result made = runner.RunStdin(ctx, entries, {"mktree", "-z"});
  TRY(made.Err);
  const std::string tree(base::TrimSpace(made.Stdout));
  if (tree.empty()) return base::New("mktree printed no tree");
  return runner.RunOK(ctx, {"update-ref", ref, tree});
}

// The sections of a patch, one per file: each begins with a "diff --git"
// line, which no line of a hunk or of binary data does.
std::vector<std::string_view> patchSections(std::string_view patch) {
  std::vector<std::string_view> parts;
  for (size_t start = patch.find("diff --git "); start != std::string_view::npos;) {
    const size_t next = patch.find("\ndiff --git ", start);
    const size_t end = next == std::string_view::npos ? patch.size() : next + 1;
    parts.push_back(patch.substr(start, end - start));
    start = next == std::string_view::npos ? next : next + 1;
  }
  return parts;
}

// The path a section's "diff --git" line names. Sections without renames
// name it twice, "a/" and "b/" in front, quoted alike.
std::string sectionPath(std::string_view section) {
  std::string_view line = section.substr(0, section.find('\n'));
  line.remove_prefix(std::string_view("diff --git ").size());
  std::string first = git::UnquotePath(line.substr(0, (line.size() - 1) / 2));
  if (first.starts_with("a/")) first.erase(0, 2);
  return first;
}

// What of the index patch is still to apply: the sections that apply
// forward. A section the index holds already (it applies backwards, as after
// an interrupted restore) is done. Any other section no longer applies: the
// whole restore is refused before anything changes, naming those files.
base::Result<std::string> indexPatchToApply(const base::Context& ctx, const git::Runner& runner,
                                            std::string_view patch) {
  auto failed = [&](const base::Err& err) {
    return base::Fail(classify(ctx, "git.restore.index", err));
  };
  if (!git::CheckCached(runner, ctx, patch, false, false)) return std::string(patch);
  if (ctx.Err()) return failed(ctx.Err());
  std::string todo;
  std::vector<std::string> stale;
  const std::vector<std::string_view> sections = patchSections(patch);
  for (std::string_view section : sections) {
    // A patch of one section has just failed its check as a whole.
    const bool whole = sections.size() == 1 && section == patch;
    if (!whole && !git::CheckCached(runner, ctx, section, false, false)) {
      todo += section;
    } else if (ctx.Err()) {
      return failed(ctx.Err());
    } else if (git::CheckCached(runner, ctx, section, true, false)) {
      if (ctx.Err()) return failed(ctx.Err());
      stale.push_back(sectionPath(section));
    }
  }
  if (stale.size() == 1) {
    return base::Fail(apperr::New(GitRestore, "git.restore.index",
                                  "the staged version of " + stale[0] + " no longer applies"));
  }
  if (!stale.empty()) {
    return base::Fail(
        apperr::New(GitRestore, "git.restore.index",
                    "the staged versions of " + base::Join(stale, ", ") + " no longer apply"));
  }
  return todo;
}

// The scratch index a restore checks its index part in, beside the
// snapshot's control files; a restore cut short leaves it for the next one.
constexpr const char* kScratchIndexName = "restore.index";

struct removedOnExit {
  std::string path;
  explicit removedOnExit(std::string p) : path(std::move(p)) {}
  removedOnExit(const removedOnExit&) = delete;
  ~removedOnExit() { ::unlink(path.c_str()); }
};

// Whether the work-tree entry rel below root already is the saved copy at
// source.
base::Result<bool> worktreeEntryHolds(const std::string& root, std::string_view rel,
                                      const std::string& source) {
  worktreeParent parent = TRY(openWorktreeParent(root, rel, false));
  if (!parent.dir.valid()) return false;
  return entryHolds(parent.dir.get(), parent.name, source);
}

// The folders on the way to rel, outermost first.
std::vector<std::string> leadingFolders(const std::string& rel) {
  std::vector<std::string> folders;
  for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1)) {
    if (slash > 0 && rel[slash - 1] != '/') folders.push_back(rel.substr(0, slash));
  }
  return folders;
}

// The places where something may stand in the way of writing rel: each of
// its leading folders, then rel itself.
std::vector<std::string> standingPlaces(const std::string& rel) {
  std::vector<std::string> places = leadingFolders(rel);
  places.push_back(rel);
  return places;
}

// Makes each missing folder on the way to rel that the snapshot recorded with
// exactly its recorded bits, outermost first; the others are left to the
// write that follows.
base::Err makeLeadingFolders(const std::string& root, const std::string& rel,
                             const std::map<std::string, mode_t>& modes) {
  if (modes.empty()) return nullptr;
  for (const std::string& at : leadingFolders(rel)) {
    if (auto mode = modes.find(at); mode != modes.end()) {
      TRY(makeWorktreeFolder(root, at, mode->second));
    }
  }
  return nullptr;
}

}  // namespace

// ---- taking a snapshot ----------------------------------------------------------

base::Result<SnapshotStore::WorktreeSnapshot> SnapshotStore::snapshotWorktreeMode(
    const base::Context& ctx, repoState& st, std::string_view repoID, std::string_view message,
    std::string_view action, const std::vector<std::string>& paths, bool includeGiven,
    const git::Status* known) {
  const std::string& root = st.repo.Root;
  const bool limited = !paths.empty();
  const bool all = !limited && !includeGiven;
  // What Git takes on trust is looked at again: a file its monitor calls
  // unchanged, and, when everything is saved, files marked assume-unchanged
  // (a chosen path is one the status shows, or a given one saved anyway).
  base::Result<git::Status> read;
  if (!known) {
    git::Runner unmonitored = st.runner;
    unmonitored.BuiltinFsmonitor = false;
    read = all ? git::ReadStatusByContent(st.runner, ctx, root) : git::ReadStatus(unmonitored, ctx);
    if (!read) return base::Fail(classify(ctx, "git.operation.abort", read.error()));
  }
  const git::Status* status = known ? known : &*read;

  const std::unordered_set<std::string> given(paths.begin(), paths.end());
  std::vector<std::string> chosen;
  std::vector<std::string> diffPaths;  // chosen, plus the sources of staged renames
  std::vector<std::string> renameSources;
  std::vector<std::string> intentToAdd;
  std::unordered_set<std::string> seen;
  bool conflicted = false;
  for (const git::FileStatus& f : status->Files) {
    if (f.Path.empty() || f.Ignored) continue;
    if (!(f.Conflict || f.Untracked || f.IndexChanged() || f.WorktreeChanged())) {
      continue;
    }
    if (limited && !given.contains(f.Path)) continue;
    if (!seen.insert(f.Path).second) continue;
    chosen.push_back(f.Path);
    diffPaths.push_back(f.Path);
    conflicted = conflicted || f.Conflict;
    if (!f.Conflict && f.Worktree == U'A') intentToAdd.push_back(f.Path);
    // The index patch must also remove a rename's source to bring the
    // staged rename back.
    if (!f.OrigPath.empty() && f.OrigPath != f.Path) {
      diffPaths.push_back(f.OrigPath);
      renameSources.push_back(f.OrigPath);
    }
  }
  std::map<std::string, mode_t> emptyFolders;
  std::vector<std::string> unsaved;
  if (includeGiven) {
    for (const std::string& p : paths) {
      if (seen.contains(p)) continue;
      const givenEntry entry = givenEntryAt(root, p);
      if (entry.kind == givenEntry::copied) {
        seen.insert(p);
        chosen.push_back(p);
        diffPaths.push_back(p);
      } else if (entry.kind == givenEntry::emptyFolder) {
        emptyFolders.emplace(p, entry.mode);
      } else if (entry.kind == givenEntry::unsaved) {
        unsaved.push_back(p);
      }
    }
  }
  // Nothing is saved when not all that was asked for can be.
  if (!unsaved.empty()) return WorktreeSnapshot{.Snapshot = {}, .Folder = {}, .Unsaved = unsaved};
  if (chosen.empty() && emptyFolders.empty()) return WorktreeSnapshot{};

  const base::Time now = base::Time::Now().UTC();
  const std::string id = std::to_string(now.UnixNano());
  if (auto err = ensureDir()) {
    return base::Fail(apperr::Wrap(GitSnapshot, "git.snapshot.mkdir", err));
  }
  auto dir = base::AbsPath(snapshotDir());
  if (!dir) return base::Fail(apperr::Wrap(GitSnapshot, "git.snapshot.mkdir", dir.error()));
  const std::string folder = *dir + "/" + id + ".abort";
  const std::string tree = abortTreeFolder(folder);
  if (::mkdir(folder.c_str(), 0700) != 0) {
    return base::Fail(
        apperr::Wrap(GitSnapshot, "git.snapshot.mkdir", base::SystemError(errno, "mkdir", folder)));
  }
  auto fail = [&](const char* op, const base::Err& err) {
    removeTree(folder);
    return base::Fail(apperr::Wrap(GitSnapshot, op, err));
  };
  if (auto err = base::MkdirAll(tree, 0700)) return fail("git.snapshot.mkdir", err);

  int64_t files = 0;
  std::vector<std::string> absent;
  for (const std::string& rel : chosen) {
    if (!relativeElements(rel)) continue;  // nothing git reports, and nothing to copy
    const std::string source = root + "/" + rel;
    struct stat sb;
    if (::lstat(source.c_str(), &sb) != 0) {
      // Nothing to copy; what the action puts here is taken away again.
      if (errno == ENOENT && worktreeEntryState(root, rel).value_or("") == kAbsentState) {
        absent.push_back(rel);
      }
      continue;
    }
    const std::string target = tree + "/" + rel;
    if (auto err = base::MkdirAll(base::DirName(target), 0700)) {
      return fail("git.snapshot.mkdir", err);
    }
    auto copied = copyEntryInto(source, target);
    if (!copied) return fail("git.snapshot.copy", copied.error());
    files += *copied;
  }

  // A staged rename's source left the work tree too; an action that brings
  // it back must see it go again.
  for (const std::string& rel : renameSources) {
    if (!seen.contains(rel) && relativeElements(rel) &&
        worktreeEntryState(root, rel).value_or("") == kAbsentState) {
      seen.insert(rel);
      absent.push_back(rel);
    }
  }

  // The folders on the way to what is saved keep their bits in the snapshot:
  // its own copies of them are private.
  std::map<std::string, mode_t> leading;
  auto addLeading = [&](const std::string& rel) {
    for (const std::string& at : leadingFolders(rel)) {
      if (leading.contains(at)) continue;
      if (auto mode = worktreeFolderMode(root, at)) leading.emplace(at, *mode);
    }
  };
  if (files > 0) {
    (void)walkSnapshotEntries(
        tree,
        [&](const std::string& rel, const std::string&) {
          addLeading(rel);
          return true;
        },
        /*stopOnError=*/false);
  }
  for (const auto& [rel, mode] : emptyFolders) addLeading(rel);

  const std::string patch = stagedDiff(ctx, st.runner, diffPaths, all);
  // The staged diff names a conflicted path but holds none of its stages:
  // they are kept apart.
  std::vector<indexEntry> entries;
  if (!patch.empty() || conflicted) {
    auto listed = indexEntries(ctx, st.runner, diffPaths, all);
    if (!listed) return fail("git.snapshot.pin", listed.error());
    entries = std::move(*listed);
  }
  std::vector<indexEntry> stages;
  std::ranges::copy_if(entries, std::back_inserter(stages),
                       [](const indexEntry& e) { return e.stage != 0; });
  if (!stages.empty()) {
    if (auto err = writeConflictStages(folder, stages)) return fail("git.snapshot.write", err);
  }
  if (!patch.empty()) {
    if (auto err = base::WriteFileAtomic(folder + "/" + kIndexPatchName, patch, 0600)) {
      return fail("git.snapshot.write", err);
    }
  }
  if (!absent.empty()) {
    if (auto err = writeJsonFile(folder + "/" + kAbsentPathsName, model::Json(absent))) {
      return fail("git.snapshot.write", err);
    }
  }
  if (!intentToAdd.empty()) {
    if (auto err = writeJsonFile(folder + "/" + kIntentPathsName, model::Json(intentToAdd))) {
      return fail("git.snapshot.write", err);
    }
  }
  if (!emptyFolders.empty()) {
    if (auto err = writeJsonFile(folder + "/" + kEmptyFoldersName, model::Json(emptyFolders))) {
      return fail("git.snapshot.write", err);
    }
  }
  if (!leading.empty()) {
    if (auto err = writeJsonFile(folder + "/" + kLeadingFoldersName, model::Json(leading))) {
      return fail("git.snapshot.write", err);
    }
  }
  if (files == 0 && patch.empty() && absent.empty() && stages.empty() && emptyFolders.empty()) {
    removeTree(folder);
    return WorktreeSnapshot{};
  }
  // The staged versions stay reachable while the snapshot lives: once the
  // action has reset the index, nothing else in the repository holds them.
  // The ref comes before the metadata, so a listed snapshot always has it.
  const std::string pin = snapshotPinRef(id);
  const std::set<std::string> blobs = blobsOf(entries);
  if (!blobs.empty()) {
    if (auto err = pinObjects(ctx, st.runner, blobs, pin)) {
      (void)st.runner.RunOK(base::Context::Background(), {"update-ref", "-d", pin});
      return fail("git.snapshot.pin", err);
    }
  }

  const snapshotMeta meta{.ID = id,
                          .RepoID = std::string(repoID),
                          .Path = std::string(message),
                          .Kind = model::snapshot_kind::Abort,
                          .Action = std::string(action),
                          .Data = folder,
                          .Expected = {},
                          .Overwrite = false,
                          .Files = files,
                          .CreatedAt = now};
  if (auto err = writeSnapshotMeta(meta)) {
    removeTree(folder);
    if (!blobs.empty()) {
      (void)st.runner.RunOK(base::Context::Background(), {"update-ref", "-d", pin});
    }
    return base::Fail(err);
  }
  WorktreeSnapshot out;
  out.Snapshot.ID = meta.ID;
  out.Snapshot.RepoID = meta.RepoID;
  out.Snapshot.Path = meta.Path;
  out.Snapshot.Kind = meta.Kind;
  out.Snapshot.Action = meta.Action;
  out.Snapshot.Files = files;
  out.Snapshot.CreatedAt = now;
  out.Folder = folder;
  return out;
}

void SnapshotStore::recordAbortSnapshotState(const std::string& root, const std::string& folder,
                                             bool finished) {
  if (folder.empty()) return;
  std::map<std::string, std::string> states;
  (void)walkSnapshotEntries(
      abortTreeFolder(folder),
      [&](const std::string& rel, const std::string&) {
        // A folder the action put where a copy goes, or a file it put where
        // a copy's folder goes, is recorded as it stands: a restore takes it
        // away only while it is as the action left it.
        if (auto standing = worktreeStandingEntry(root, rel)) {
          states[standing->path] = std::move(standing->state);
        }
        return true;
      },
      /*stopOnError=*/false);
  for (const std::string& rel :
       readAbortSnapshotAbsent(folder).value_or(std::vector<std::string>{})) {
    if (auto state = worktreeEntryState(root, rel)) states[rel] = std::move(*state);
  }
  // Where a saved empty folder goes, only what the action put in its way is
  // recorded: a folder standing there already is what a restore wants.
  for (const auto& [rel, mode] :
       readAbortSnapshotFolders(folder).value_or(std::map<std::string, mode_t>{})) {
    auto standing = worktreeStandingEntry(root, rel);
    if (!standing || standing->state == kAbsentState ||
        (standing->path == rel && standing->state.starts_with(kFolderStatePrefix))) {
      continue;
    }
    states[standing->path] = std::move(standing->state);
  }
  if (states.empty() && !finished) return;
  const model::Json record = states.empty() ? model::Json::object() : model::Json(states);
  if (auto err = writeJsonFile(folder + "/" + kExpectedStatesName, record)) {
    logger().Warn("abort snapshot state not written", "error", err);
  }
}

void SnapshotStore::removeWorktreeSnapshot(const WorktreeSnapshot& snap) {
  if (snap.Snapshot.ID.empty()) return;
  if (auto meta = readSnapshot(snap.Snapshot.ID)) removeSnapshot(*meta);
}

// ---- reading one back -------------------------------------------------------------

namespace {

// A control file of a work-tree snapshot, decoded by decode (path, JSON) →
// Result<T>; the empty T when the file is missing. what names the kind of
// file in errors.
template <class T, class Decode>
base::Result<T> readControlFile(const std::string& folder, const char* name, const char* what,
                                const Decode& decode) {
  const std::string path = folder + "/" + name;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return T{};
    return base::Fail(base::SystemError(errno, "stat", path));
  }
  if (!S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kStatesReadLimit) {
    return base::Fail(base::Errorf("{} is not {}", path, what));
  }
  const std::string text = TRY(base::ReadFile(path));
  try {
    return decode(path, model::Json::parse(text));
  } catch (const std::exception& e) {
    return base::Fail(base::Errorf("decode {}: {}", path, e.what()));
  }
}

// A path list control file of a work-tree snapshot; none when it is missing.
base::Result<std::vector<std::string>> readPathList(const std::string& folder, const char* name) {
  return readControlFile<std::vector<std::string>>(
      folder, name, "a path list",
      [](const std::string& path, const model::Json& j) -> base::Result<std::vector<std::string>> {
        if (!j.is_array()) return base::Fail(base::Errorf("decode {}: not a list", path));
        std::vector<std::string> paths;
        for (const model::Json& p : j) {
          if (!p.is_string()) {
            return base::Fail(base::Errorf("decode {}: a path is not text", path));
          }
          paths.push_back(p.get<std::string>());
        }
        return paths;
      });
}

// A control file of folders with their permission bits; none when it is
// missing.
base::Result<std::map<std::string, mode_t>> readFolderModes(const std::string& folder,
                                                            const char* name) {
  using folders = std::map<std::string, mode_t>;
  return readControlFile<folders>(
      folder, name, "a folder list",
      [](const std::string& path, const model::Json& j) -> base::Result<folders> {
        if (!j.is_object()) return base::Fail(base::Errorf("decode {}: not an object", path));
        folders out;
        for (const auto& [rel, mode] : j.items()) {
          if (!mode.is_number_unsigned() || mode.get<uint64_t>() > 07777) {
            return base::Fail(base::Errorf("{}: mode of {} is not a mode", path, rel));
          }
          out[rel] = static_cast<mode_t>(mode.get<uint64_t>());
        }
        return out;
      });
}

}  // namespace

base::Result<std::map<std::string, std::string>> readAbortSnapshotStates(
    const std::string& folder) {
  using states = std::map<std::string, std::string>;
  return readControlFile<states>(
      folder, kExpectedStatesName, "a state file",
      [](const std::string& path, const model::Json& j) -> base::Result<states> {
        if (!j.is_object()) return base::Fail(base::Errorf("decode {}: not an object", path));
        states out;
        for (const auto& [rel, state] : j.items()) {
          if (!state.is_string()) {
            return base::Fail(base::Errorf("{}: state of {} is not text", path, rel));
          }
          out[rel] = state.get<std::string>();
        }
        return out;
      });
}

base::Result<std::vector<std::string>> readAbortSnapshotAbsent(const std::string& folder) {
  return readPathList(folder, kAbsentPathsName);
}

base::Result<std::map<std::string, mode_t>> readAbortSnapshotFolders(const std::string& folder) {
  return readFolderModes(folder, kEmptyFoldersName);
}

bool forgetAbortSnapshotPath(const std::string& folder, const std::string& rel) {
  if (folder.empty()) return false;
  std::error_code ec;
  const bool removed = fs::remove_all(abortTreeFolder(folder) + "/" + rel, ec) > 0;
  if (auto absent = readAbortSnapshotAbsent(folder); absent && std::erase(*absent, rel) > 0) {
    (void)writeJsonFile(folder + "/" + kAbsentPathsName, model::Json(*absent));
  }
  return removed;
}

base::Err restoreAbortTree(const base::Context& ctx, const git::Runner& runner,
                           const std::string& root, const std::string& folder) {
  auto states = readAbortSnapshotStates(folder);
  if (!states) return apperr::Wrap(GitRestore, "git.restore.abort.check", states.error());

  // The saved entries, every path checked before anything is written: a
  // folder that names a Git folder or leaves the work tree is refused whole.
  const std::string tree = abortTreeFolder(folder);
  std::vector<std::string> saved;
  base::Err walkErr = walkSnapshotEntries(
      tree,
      [&](const std::string& rel, const std::string&) {
        saved.push_back(rel);
        return true;
      },
      /*stopOnError=*/true);
  // A snapshot that saved only staged changes has no copies at all.
  if (walkErr && ::access(tree.c_str(), F_OK) == 0) {
    return apperr::Wrap(GitSnapshot, "git.restore.abort", walkErr);
  }
  auto absent = readAbortSnapshotAbsent(folder);
  if (!absent) return apperr::Wrap(GitRestore, "git.restore.abort.check", absent.error());
  auto emptyFolders = readAbortSnapshotFolders(folder);
  if (!emptyFolders) {
    return apperr::Wrap(GitRestore, "git.restore.abort.check", emptyFolders.error());
  }
  auto leading = readFolderModes(folder, kLeadingFoldersName);
  if (!leading) return apperr::Wrap(GitRestore, "git.restore.abort.check", leading.error());
  std::vector<std::string> folders;
  for (const auto& [rel, mode] : *emptyFolders) folders.push_back(rel);
  std::vector<std::string> leadingPaths;
  for (const auto& [rel, mode] : *leading) leadingPaths.push_back(rel);
  for (const auto* list : {&saved, &*absent, &folders, &leadingPaths}) {
    for (const std::string& rel : *list) {
      if (auto elems = relativeElements(rel); !elems) {
        return apperr::Wrap(GitSnapshot, "git.restore.abort", elems.error());
      }
    }
  }

  auto move = readHeadMove(folder);
  if (!move) return apperr::Wrap(GitRestore, "git.restore.abort.check", move.error());
  auto stages = readConflictStages(folder);
  if (!stages) return apperr::Wrap(GitRestore, "git.restore.abort.check", stages.error());
  bool moveDue = false;
  if (*move) moveDue = TRY(headMoveDue(ctx, runner, **move));
  // An aborted operation comes back only where it stood: HEAD, once moved
  // back, where it was, and no other operation begun since.
  auto operation = readSavedOperation(folder);
  if (!operation) return apperr::Wrap(GitRestore, "git.restore.abort.check", operation.error());
  if (*operation) {
    const headPosition after =
        moveDue ? headPosition{(*move)->refBefore(), (*move)->from} : readHeadPosition(ctx, runner);
    if (ctx.Err()) return classify(ctx, "git.restore.operation", ctx.Err());
    if (after.ref != (*operation)->head.ref || after.commit != (*operation)->head.commit) {
      return apperr::New(GitRestore, "git.restore.operation",
                         "HEAD moved since the operation was aborted");
    }
    TRY(operationStateFits(ctx, runner, folder));
  }
  // Once HEAD is back (a restore interrupted after the move), an entry may
  // also be as the move wrote it.
  auto movedTo = [&](const std::string& rel, const std::string& now) -> base::Result<bool> {
    if (!*move || moveDue) return false;
    return TRY(committedState(ctx, runner, (*move)->from, rel)) == now;
  };

  // Every recorded entry must be as the action left it, absent, or already
  // the saved copy (a restore that was interrupted got that far).
  std::vector<std::string> removals;
  for (const auto& [rel, recorded] : *states) {
    auto now = worktreeEntryOrFolderState(root, rel);
    if (!now) return apperr::Wrap(GitRestore, "git.restore.abort.check", now.error());
    if (*now == recorded || *now == kAbsentState || TRY(movedTo(rel, *now))) {
      // What was absent before the action goes again: what the action left
      // there, and whatever putting HEAD back writes.
      if (std::ranges::find(*absent, rel) != absent->end() &&
          (*move || (*now == recorded && recorded != kAbsentState))) {
        removals.push_back(rel);
      }
      continue;
    }
    auto holds = worktreeEntryHolds(root, rel, tree + "/" + rel);
    if (!holds && base::IsNotExist(holds.error())) holds = false;  // no copy of it
    if (!holds) return apperr::Wrap(GitRestore, "git.restore.abort.check", holds.error());
    if (!*holds) {
      return apperr::New(GitRestore, "git.restore.abort.stale",
                         "a file changed since the snapshot was taken");
    }
  }

  // The index part is checked against the index HEAD's move back leaves,
  // made first in a scratch copy.
  git::Runner indexRunner = runner;
  const std::string scratch = folder + "/" + kScratchIndexName;
  const removedOnExit dropScratch{scratch};
  if (moveDue) {
    const std::string gitDir = git::AbsoluteGitDir(runner, ctx);
    if (gitDir.empty()) {
      return apperr::New(GitRestore, "git.restore.head", "the Git folder cannot be found");
    }
    ::unlink(scratch.c_str());
    if (auto err = base::CopyFile(gitDir + "/index", scratch); err && !base::IsNotExist(err)) {
      return apperr::Wrap(GitSnapshot, "git.restore.write", err);
    }
    TRY(moveHeadBack(ctx, runner, **move, scratch));
    indexRunner.Env.push_back("GIT_INDEX_FILE=" + scratch);
  }
  std::string indexPatch;
  if (auto patch = base::ReadFile(folder + "/" + kIndexPatchName); patch && !patch->empty()) {
    indexPatch = TRY(indexPatchToApply(ctx, indexRunner, *patch));
  }
  const bool stagesDue =
      TRY(conflictStagesDue(ctx, indexRunner, *stages, *move ? (*move)->from : "HEAD"));

  // Nothing has changed yet: HEAD goes back first, as the saved index and
  // files were taken on that commit.
  if (moveDue) TRY(moveHeadBack(ctx, runner, **move));

  // What the action put in the way of a copy or a folder (checked above to
  // be as it left it) goes first: a folder in the way of a copy, anything
  // else in the way of a folder.
  for (const auto* list : {&saved, &folders}) {
    const bool ofFolders = list == &folders;
    for (const std::string& rel : *list) {
      for (const std::string& at : standingPlaces(rel)) {
        auto recorded = states->find(at);
        if (recorded == states->end()) continue;
        auto now = worktreeEntryOrFolderState(root, at);
        if (!now || *now != recorded->second || *now == kAbsentState) continue;
        const bool inTheWay = at != rel || now->starts_with(kFolderStatePrefix) != ofFolders;
        if (!inTheWay) continue;
        if (auto err = removeWorktreeEntry(root, at)) {
          return apperr::Wrap(GitSnapshot, "git.restore.write", err);
        }
      }
    }
  }

  for (const std::string& rel : saved) {
    const std::string abs = tree + "/" + rel;
    if (auto err = makeLeadingFolders(root, rel, *leading)) {
      return apperr::Wrap(GitSnapshot, "git.restore.mkdir", err);
    }
    auto parent = openWorktreeParent(root, rel, true, 0755);
    if (!parent) return apperr::Wrap(GitSnapshot, "git.restore.mkdir", parent.error());
    // A restore killed in the middle of a write left its temporary beside
    // the entry.
    (void)base::RemoveStaleTemporaries(root + "/" + rel, std::chrono::seconds(0));
    struct stat sb;
    const mode_t mode = ::lstat(abs.c_str(), &sb) == 0 ? sb.st_mode : 0644;
    auto holds = entryHolds(parent->dir.get(), parent->name, abs);
    if (holds && *holds) continue;
    if (auto err = replaceEntryFrom(parent->dir.get(), parent->name, abs, mode, false)) {
      return apperr::Wrap(GitSnapshot, "git.restore.write", err);
    }
  }

  for (const auto& [rel, mode] : *emptyFolders) {
    if (auto err = makeLeadingFolders(root, rel, *leading)) {
      return apperr::Wrap(GitSnapshot, "git.restore.mkdir", err);
    }
    if (auto err = makeWorktreeFolder(root, rel, mode)) {
      return apperr::Wrap(GitSnapshot, "git.restore.write", err);
    }
  }

  for (const std::string& rel : removals) {
    if (auto err = removeWorktreeFile(root, rel); err && !base::IsNotExist(err)) {
      return apperr::Wrap(GitSnapshot, "git.restore.write", err);
    }
  }

  if (!indexPatch.empty()) {
    if (auto err = git::ApplyCached(runner, ctx, indexPatch, false, false)) {
      return apperr::Wrap(GitSnapshot, "git.restore.index", err);
    }
  }
  // Announcing a path the index holds already changes nothing.
  auto intent = readPathList(folder, kIntentPathsName);
  if (!intent) return apperr::Wrap(GitSnapshot, "git.restore.index", intent.error());
  std::erase_if(*intent, [](const std::string& rel) { return !relativeElements(rel); });
  if (!intent->empty()) {
    std::vector<std::string> args = {"add", "--intent-to-add", "--"};
    args.insert(args.end(), intent->begin(), intent->end());
    if (auto err = runner.Literal().RunOK(ctx, args)) {
      return classify(ctx, "git.restore.index", err);
    }
  }
  if (stagesDue) TRY(putConflictStagesBack(ctx, runner, *stages));
  // Last, so that a restore cut short before it finds no operation begun.
  if (*operation) TRY(putOperationStateBack(ctx, runner, folder));
  return nullptr;
}

base::Err rewriteUnfinishedReset(const base::Context& ctx, const git::Runner& runner,
                                 const std::string& folder) {
  // A finished reset recorded its states: what differs from the index now
  // was changed since, and is the user's.
  if (::access((folder + "/" + kExpectedStatesName).c_str(), F_OK) == 0) return nullptr;
  constexpr const char* op = "git.restore.write";
  std::set<std::string> kept;
  (void)walkSnapshotEntries(
      abortTreeFolder(folder),
      [&](const std::string& rel, const std::string&) {
        kept.insert(rel);
        return true;
      },
      /*stopOnError=*/false);
  for (const std::string& rel :
       readAbortSnapshotAbsent(folder).value_or(std::vector<std::string>{})) {
    kept.insert(rel);
  }
  // Compared by content, not by a stat cache the cut-short reset left stale.
  (void)runner.RunOK(ctx, {"update-index", "-q", "--refresh"});
  auto raw = runner.Output(ctx, {"diff-files", "-z", "--no-renames"});
  if (!raw) return classify(ctx, op, raw.error());
  // ":<old mode> <new mode> <old id> <new id> <letter>" NUL path NUL.
  std::vector<std::string> differing;
  for (size_t at = 0; at < raw->size();) {
    const size_t headEnd = raw->find('\0', at);
    if (headEnd == std::string::npos) break;
    const size_t pathEnd = raw->find('\0', headEnd + 1);
    if (pathEnd == std::string::npos) break;
    const std::vector<std::string> head = base::Fields(raw->substr(at, headEnd - at));
    std::string rel = raw->substr(headEnd + 1, pathEnd - headEnd - 1);
    at = pathEnd + 1;
    // Submodules and unmerged paths are not files to write back.
    if (head.size() != 5 || head[0] == ":160000" || head[1] == "160000" || head[4] == "U") {
      continue;
    }
    if (!kept.contains(rel) && relativeElements(rel)) differing.push_back(std::move(rel));
  }
  if (differing.empty()) return nullptr;
  std::string input;
  for (const std::string& rel : differing) input += rel + '\0';
  git::Result out = runner.RunStdin(ctx, input, {"checkout-index", "-f", "-q", "-z", "--stdin"});
  return classify(ctx, op, out.Err);
}

void SnapshotStore::pruneSnapshotRefs(const base::Context& ctx, const repoState& st) {
  if (!st.hasGit()) return;
  // Housekeeping, not the user's work: kept out of the command log.
  git::Runner runner = st.runner;
  runner.Record = nullptr;
  auto refs =
      runner.Output(ctx, {"for-each-ref", "--format=%(refname)", std::string(kSnapshotPinPrefix)});
  if (!refs) return;
  // Without a snapshot folder no snapshot exists; an unreadable one proves
  // nothing.
  auto root = base::EvalSymlinks(snapshotDir());
  if (!root && !base::IsNotExist(root.error())) return;
  const base::Time cutoff = base::Time::Now().Add(-kOrphanGrace);
  for (size_t start = 0; start < refs->size();) {
    size_t end = refs->find('\n', start);
    if (end == std::string::npos) end = refs->size();
    const std::string_view ref(refs->data() + start, end - start);
    start = end + 1;
    std::string_view id = ref.substr(std::min(ref.size(), kSnapshotPinPrefix.size()));
    if (!ref.starts_with(kSnapshotPinPrefix) || !validSnapshotID(id)) continue;
    // A snapshot being saved right now has its ref before its metadata.
    int64_t nanos = 0;
    if (std::from_chars(id.data(), id.data() + id.size(), nanos).ec != std::errc() ||
        !(base::Time::FromUnixNano(nanos) < cutoff)) {
      continue;
    }
    struct stat sb;
    if (root && ::lstat((*root + "/" + std::string(id) + ".json").c_str(), &sb) == 0) continue;
    (void)runner.RunOK(ctx, {"update-ref", "-d", std::string(ref)});
  }
}

}  // namespace larkspire::service
