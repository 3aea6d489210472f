#include "service/recovery/export_destination.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/file.h"
#include "base/path.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"
#include "service/recovery/snapshot_store.h"

namespace larkspire::service {
namespace {

bool isDir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A folder shaped as git's own: what git itself looks for to take a folder
// for a repository.
bool looksLikeGitFolder(const std::string& folder) {
  return isFile(base::JoinPath(folder, "HEAD")) && isDir(base::JoinPath(folder, "objects")) &&
         isDir(base::JoinPath(folder, "refs"));
}

// Whether folder or one above it is a Git folder.
bool withinGitFolder(const std::string& folder) {
  if (NamesGitFolder(folder)) return true;
  for (std::string dir = folder;;) {
    if (looksLikeGitFolder(dir)) return true;
    const std::string parent = base::CleanPath(base::DirName(dir));
    if (parent == dir) return false;
    dir = parent;
  }
}

// The nearest folder of path that exists, links resolved.
std::optional<std::string> resolvedFolder(const std::string& path) {
  for (std::string dir = base::DirName(path);;) {
    if (auto real = base::EvalSymlinks(dir)) return *real;
    const std::string parent = base::CleanPath(base::DirName(dir));
    if (parent == dir) return std::nullopt;
    dir = parent;
  }
}

// dest relative to the top of st's work tree, links of its folders resolved;
// nothing when it lies outside.
std::optional<std::string> workTreePath(const repoState& st, const std::string& dest) {
  if (!st.hasGit() || st.repo.Bare || st.repo.Root.empty()) return std::nullopt;
  auto root = base::EvalSymlinks(st.repo.Root);
  auto folder = base::EvalSymlinks(base::DirName(dest));
  if (!root || !folder) return std::nullopt;
  const std::string full = base::JoinPath(*folder, base::BaseName(dest));
  if (!full.starts_with(*root + "/")) return std::nullopt;
  return full.substr(root->size() + 1);
}

// A copy of the file, or a work-tree snapshot of the link, at rel.
base::Result<model::Snapshot> saveEntry(const base::Context& ctx, SnapshotStore& store,
                                        repoState& st, std::string_view repoID,
                                        const std::string& rel, const std::string& full,
                                        bool link) {
  const std::string& action = model::snapshot_action::ExportOverwrite;
  if (!link) return store.saveFileSnapshot(repoID, rel, action, full, true);
  auto snap = TRY(store.snapshotWorktreeMode(ctx, st, repoID, "larkspire: export over " + rel,
                                             action, {rel}, true));
  return snap.Snapshot;
}

}  // namespace

base::Result<std::string> exportDestination(std::string_view op, std::string_view destination) {
  // A file name, taken literally: only an empty one is missing.
  const std::string dest(destination);
  if (dest.empty()) return base::Fail(Invalid(op, "missing destination"));
  // Some exporters hand the name to git, which would read "-out.x" as an
  // option; every exporter refuses it alike.
  if (OptionLikePath(dest)) return base::Fail(Invalid(op, "invalid destination"));
  std::error_code ec;
  const std::filesystem::path abs = std::filesystem::absolute(dest, ec);
  if (ec) {
    return base::Fail(apperr::Wrap(apperr::codes::IO, std::string(op),
                                   base::SystemError(ec.value(), "absolute", dest)));
  }
  const std::string path = abs.lexically_normal().string();
  // Written there, a file could replace git's own (a hook, the index, a
  // reference) or be taken for one.
  const std::optional<std::string> real = resolvedFolder(path);
  if (withinGitFolder(path) || (real && withinGitFolder(*real))) {
    return base::Fail(Invalid(op, "destination is inside a Git folder"));
  }
  return path;
}

base::Result<model::Snapshot> saveExportTarget(const base::Context& ctx, SnapshotStore& store,
                                               repoState& st, std::string_view repoID,
                                               std::string_view op, const std::string& dest) {
  const std::optional<std::string> rel = workTreePath(st, dest);
  if (!rel) return model::Snapshot{};
  const std::string full = st.repo.Root + "/" + *rel;
  struct stat entry;
  if (::lstat(full.c_str(), &entry) != 0) return model::Snapshot{};
  const bool link = S_ISLNK(entry.st_mode);
  if (!link && !S_ISREG(entry.st_mode)) return model::Snapshot{};

  // Only uncommitted work needs saving: a committed file comes back from git.
  auto status = st.runner.Literal().Output(
      ctx, {"status", "--porcelain", "-z", "--untracked-files=all", "--", *rel});
  if (!status) return base::Fail(classify(ctx, op, status.error()));
  if (status->empty()) return model::Snapshot{};

  base::Result<model::Snapshot> saved = saveEntry(ctx, store, st, repoID, *rel, full, link);
  if (!saved) {
    if (ctx.Err()) return base::Fail(classify(ctx, op, saved.error()));
    return base::Fail(apperr::Wrapf(apperr::codes::GitSnapshot, std::string(op), saved.error(),
                                    "uncommitted work could not be saved; nothing was written"));
  }
  return saved;
}

}  // namespace larkspire::service
