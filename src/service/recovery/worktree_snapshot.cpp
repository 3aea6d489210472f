// Work-tree snapshots (kind "abort"): the copies of many entries taken before
// a hard reset, an abort or a batch discard, the state the entries were left
// in by the action, and putting the copies back.

#include "service/recovery/worktree_snapshot.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "apperr/error.h"
#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "git/status.h"
#include "model/json_codec.h"
#include "service/core/classify.h"
#include "service/core/patch_plan.h"
#include "service/core/repo_state.h"
#include "service/recovery/snapshot_store.h"
#include "service/recovery/worktree_fs.h"

namespace larkspire::service {
namespace {

namespace fs = std::filesystem;
using apperr::codes::GitRestore;
using apperr::codes::GitSnapshot;

// "expected.json" is ours and small; anything near this is not.
constexpr size_t kStatesReadLimit = size_t{256} << 20;

void removeTree(const std::string& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
}

// The staged diff of the paths (of everything when all), in binary form so
// that it can be applied again. Paths go in chunks, so a long list never
// exceeds what one command line can hold. A failing diff gives nothing.
std::string stagedDiff(const base::Context& ctx, const git::Runner& runner,
                       const std::vector<std::string>& paths, bool all) {
  const std::vector<std::string> head = {"diff",       "--cached",      "--binary",
                                         "--no-color", "--no-ext-diff", "--"};
  if (all) return runner.Output(ctx, head).value_or(std::string());
  const git::Runner literal = runner.Literal();
  std::string out;
  for (size_t i = 0; i < paths.size();) {
    std::vector<std::string> args = head;
    size_t bytes = 0;
    for (; i < paths.size() && (bytes == 0 || bytes + paths[i].size() < kBatchPathBytes); ++i) {
      bytes += paths[i].size() + 1;
      args.push_back(paths[i]);
    }
    auto part = literal.Output(ctx, args);
    if (!part) return {};
    out += *part;
  }
  return out;
}

// Whether rel names an existing regular file inside the work tree at root.
bool regularFileAt(const std::string& root, const std::string& rel) {
  auto parent = openWorktreeParent(root, rel, false);
  if (!parent || !parent->dir.valid()) return false;
  struct stat st;
  return ::fstatat(parent->dir.get(), parent->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode);
}

// Applies the patch to the index, or when it does not apply as a whole, each
// file of it that still applies: a file whose staged change is still staged
// (a discard kept it) must not keep the others from coming back. A file that
// does not apply is passed over. Returns whether anything was applied.
base::Result<bool> applyIndexPatch(const base::Context& ctx, const git::Runner& runner,
                                   std::string_view patch) {
  const std::vector<std::string> check = {"apply", "--cached", "--check", "-"};
  const std::vector<std::string> apply = {"apply", "--cached", "-"};
  auto applyOne = [&](std::string_view part) -> base::Result<bool> {
    if (auto err = runner.RunStdin(ctx, part, check).Err) {
      if (ctx.Err()) return base::Fail(err);
      return false;
    }
    TRY(runner.RunStdin(ctx, part, apply).Err);
    return true;
  };
  if (TRY(applyOne(patch))) return true;

  // Each file's section begins with a "diff --git" line; lines of hunks and
  // of binary data never do.
  std::vector<std::string_view> parts;
  for (size_t start = patch.find("diff --git "); start != std::string_view::npos;) {
    size_t next = patch.find("\ndiff --git ", start);
    size_t end = next == std::string_view::npos ? patch.size() : next + 1;
    parts.push_back(patch.substr(start, end - start));
    start = next == std::string_view::npos ? next : next + 1;
  }
  if (parts.size() < 2) return false;
  bool any = false;
  for (std::string_view part : parts) any = TRY(applyOne(part)) || any;
  return any;
}

}  // namespace

// ---- taking a snapshot ----------------------------------------------------------

base::Result<SnapshotStore::WorktreeSnapshot> SnapshotStore::snapshotWorktreeMode(
    const base::Context& ctx, repoState& st, std::string_view repoID, std::string_view message,
    std::string_view action, const std::vector<std::string>& paths, bool includeGiven) {
  auto status = git::ReadStatus(st.runner, ctx);
  if (!status) return base::Fail(classify(ctx, "git.operation.abort", status.error()));
  const std::string& root = st.repo.Root;

  const bool limited = !paths.empty();
  const std::unordered_set<std::string> given(paths.begin(), paths.end());
  std::vector<std::string> chosen;
  std::vector<std::string> diffPaths;  // chosen, plus the sources of staged renames
  std::unordered_set<std::string> seen;
  for (const git::FileStatus& f : status->Files) {
    if (f.Path.empty() || f.Ignored) continue;
    if (!(f.Conflict || f.Untracked || f.IndexChanged() || f.WorktreeChanged())) {
      continue;
    }
    if (limited && !given.contains(f.Path)) continue;
    if (!seen.insert(f.Path).second) continue;
    chosen.push_back(f.Path);
    diffPaths.push_back(f.Path);
    // The index patch must also remove a rename's source to bring the
    // staged rename back.
    if (!f.OrigPath.empty() && f.OrigPath != f.Path) diffPaths.push_back(f.OrigPath);
  }
  if (includeGiven) {
    for (const std::string& p : paths) {
      if (!seen.contains(p) && regularFileAt(root, p)) {
        seen.insert(p);
        chosen.push_back(p);
        diffPaths.push_back(p);
      }
    }
  }
  if (chosen.empty()) return WorktreeSnapshot{};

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
  for (const std::string& rel : chosen) {
    if (!relativeElements(rel)) continue;  // nothing git reports, and nothing to copy
    const std::string source = root + "/" + rel;
    struct stat sb;
    if (::lstat(source.c_str(), &sb) != 0) continue;  // gone: nothing to save
    const std::string target = tree + "/" + rel;
    if (auto err = base::MkdirAll(base::DirName(target), 0700)) {
      return fail("git.snapshot.mkdir", err);
    }
    auto copied = copyEntryInto(source, target);
    if (!copied) return fail("git.snapshot.copy", copied.error());
    files += *copied;
  }

  const std::string patch = stagedDiff(ctx, st.runner, diffPaths, !limited && !includeGiven);
  if (!patch.empty()) {
    if (auto err = base::WriteFileAtomic(folder + "/" + kIndexPatchName, patch, 0600)) {
      return fail("git.snapshot.write", err);
    }
  }
  if (files == 0 && patch.empty()) {
    removeTree(folder);
    return WorktreeSnapshot{};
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

void SnapshotStore::recordAbortSnapshotState(const std::string& root, const std::string& folder) {
  if (folder.empty()) return;
  std::map<std::string, std::string> states;
  (void)walkSnapshotEntries(
      abortTreeFolder(folder),
      [&](const std::string& rel, const std::string&) {
        if (auto state = worktreeEntryState(root, rel)) states[rel] = std::move(*state);
        return true;
      },
      /*stopOnError=*/false);
  if (states.empty()) return;
  base::Err err;
  try {
    model::Json j = states;
    err = base::WriteFileAtomic(folder + "/" + kExpectedStatesName, model::Dump(j), 0600);
  } catch (const std::exception& e) {
    err = base::Errorf("encode states: {}", e.what());
  }
  if (err) logger().Warn("abort snapshot state not written", "error", err);
}

void SnapshotStore::removeWorktreeSnapshot(const WorktreeSnapshot& snap) {
  if (snap.Snapshot.ID.empty()) return;
  if (auto meta = readSnapshot(snap.Snapshot.ID)) removeSnapshot(*meta);
}

// ---- reading one back -------------------------------------------------------------

base::Result<std::map<std::string, std::string>> readAbortSnapshotStates(
    const std::string& folder) {
  const std::string path = folder + "/" + kExpectedStatesName;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::map<std::string, std::string>{};
    return base::Fail(base::SystemError(errno, "stat", path));
  }
  if (!S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kStatesReadLimit) {
    return base::Fail(base::Errorf("{} is not a state file", path));
  }
  std::string text = TRY(base::ReadFile(path));
  try {
    const model::Json j = model::Json::parse(text);
    if (!j.is_object()) return base::Fail(base::Errorf("decode {}: not an object", path));
    std::map<std::string, std::string> states;
    for (const auto& [rel, state] : j.items()) {
      if (!state.is_string())
        return base::Fail(base::Errorf("{}: state of {} is not text", path, rel));
      states[rel] = state.get<std::string>();
    }
    return states;
  } catch (const std::exception& e) {
    return base::Fail(base::Errorf("decode {}: {}", path, e.what()));
  }
}

base::Err restoreAbortTree(const base::Context& ctx, const git::Runner& runner,
                           const std::string& root, const std::string& folder) {
  auto states = readAbortSnapshotStates(folder);
  if (!states) return apperr::Wrap(GitRestore, "git.restore.abort.check", states.error());
  // Every recorded entry is checked before anything changes.
  for (const auto& [rel, recorded] : *states) {
    auto now = worktreeEntryState(root, rel);
    if (!now) return apperr::Wrap(GitRestore, "git.restore.abort.check", now.error());
    if (*now != recorded && *now != kAbsentState) {
      return apperr::New(GitRestore, "git.restore.abort.stale",
                         "a file changed since the snapshot was taken");
    }
  }

  base::Err failure;
  const std::string tree = abortTreeFolder(folder);
  base::Err walkErr = walkSnapshotEntries(
      tree,
      [&](const std::string& rel, const std::string& abs) {
        auto parent = openWorktreeParent(root, rel, true, 0755);
        if (!parent) {
          failure = apperr::Wrap(GitSnapshot, "git.restore.mkdir", parent.error());
          return false;
        }
        struct stat sb;
        const mode_t mode = ::lstat(abs.c_str(), &sb) == 0 ? sb.st_mode : 0644;
        if (auto err = replaceEntryFrom(parent->dir.get(), parent->name, abs, mode, false)) {
          failure = apperr::Wrap(GitSnapshot, "git.restore.write", err);
          return false;
        }
        return true;
      },
      /*stopOnError=*/true);
  if (failure) return failure;
  // A snapshot that saved only staged changes has no copies at all.
  if (walkErr && ::access(tree.c_str(), F_OK) == 0) {
    return apperr::Wrap(GitSnapshot, "git.restore.abort", walkErr);
  }

  auto patch = base::ReadFile(folder + "/" + kIndexPatchName);
  if (!patch || patch->empty()) return nullptr;
  auto applied = applyIndexPatch(ctx, runner, *patch);
  if (!applied) return apperr::Wrap(GitSnapshot, "git.restore.index", applied.error());
  return nullptr;
}

}  // namespace larkspire::service
