#include "service/core/conflict_guard.h"

#include <errno.h>
#include <fcntl.h>

#include <cstring>

#include "apperr/error.h"
#include "base/file.h"
#include "base/path.h"
#include "base/rooted.h"
#include "base/strings.h"
#include "git/worktree_file.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"

namespace larkspire::service {
namespace {

constexpr const char* kPathOp = "git.path";
constexpr int kMarkerRun = 7;

// path equals root or lies below it; both are clean.
bool within(std::string_view path, std::string_view root) {
  if (path == root) return true;
  if (root == "/") return path.starts_with('/');
  return path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/';
}

base::Err escapes() {
  return Invalid(kPathOp, "path escapes the repository");
}

// Streams the regular file fd to onChunk until the end or until onChunk
// returns false.
base::Err streamOpen(int fd, const std::string& full,
                     const std::function<bool(std::string_view)>& onChunk) {
  static const base::Err stop = base::New("stop");
  base::Err err = base::ReadChunks(fd, full, [&](std::string_view piece) -> base::Err {
    return onChunk(piece) ? nullptr : stop;
  });
  return err == stop ? nullptr : err;
}

// The Git layer's errors for the refusals of the rooted helpers.
base::Err translated(base::Err err) {
  if (base::Is(err, base::PathEscapesRoot)) return git::PathEscapesWorktree;
  if (base::Is(err, base::NotRegularFile)) return git::NotARegularFile;
  if (auto sys = base::As<base::SystemFailure>(err); sys && sys->errnum() == EISDIR) {
    return git::PathIsDirectory;
  }
  return err;
}

// The entry rel below root: the folder that holds it resolved inside the
// root (links on the way followed while they stay inside), held open, and
// the last element left to the caller, who never follows it.
base::Result<base::RootEntry> openWorktreeEntry(std::string_view root, std::string_view rel) {
  // The system calls below would stop at a NUL and open another file.
  if (rel.find('\0') != std::string_view::npos || root.find('\0') != std::string_view::npos) {
    return base::Fail(git::PathEscapesWorktree);
  }
  const std::string cleanRoot = base::CleanPath(root);
  const std::string full = base::JoinPath(cleanRoot, rel);
  if (!within(full, cleanRoot)) return base::Fail(git::PathEscapesWorktree);
  if (full == cleanRoot) return base::Fail(git::PathIsDirectory);

  const base::Root tree = TRY(base::Root::Open(cleanRoot));
  auto entry = tree.Entry(full.substr(cleanRoot == "/" ? 1 : cleanRoot.size() + 1));
  if (!entry) return base::Fail(translated(entry.error()));
  return std::move(*entry);
}

}  // namespace

base::Result<std::string> confinePath(std::string_view root, std::string_view path) {
  const std::string cleanRoot = base::CleanPath(root);
  std::string joined = base::JoinPath(cleanRoot, path);
  if (!within(joined, cleanRoot)) return base::Fail(escapes());
  return joined;
}

base::Result<std::string> worktreePath(const repoState& st, std::string_view path) {
  // File names are literal: " a" and "a " are files of their own.
  if (path.empty()) {
    return base::Fail(Invalid(kPathOp, "missing path"));
  }
  return confinePath(st.repo.Root, path);
}

base::Err streamWorktreeFile(std::string_view root, std::string_view rel,
                             const std::function<bool(std::string_view)>& onChunk) {
  const base::RootEntry entry = TRY(openWorktreeEntry(root, rel));
  auto fd = entry.OpenRegular();
  if (!fd) return translated(fd.error());
  return streamOpen(fd->get(), entry.Path, onChunk);
}

base::Err removeWorktreeFile(std::string_view root, std::string_view rel) {
  const base::RootEntry entry = TRY(openWorktreeEntry(root, rel));
  // The last element is never followed: a link goes, not its target.
  return entry.Remove();
}

bool conflictMarkerScan::Feed(std::string_view piece) {
  size_t at = 0;
  while (!found_ && at < piece.size()) {
    if (run_ >= 0) {
      // At the start of a line: its '<' are counted, then the rest skipped.
      for (; at < piece.size() && piece[at] == '<'; ++at) {
        if (++run_ == kMarkerRun) found_ = true;
        if (found_) return true;
      }
      if (at == piece.size()) break;
      if (piece[at] == '\n') {
        run_ = 0;
        ++at;
        continue;
      }
      run_ = -1;
    }
    const void* nl = std::memchr(piece.data() + at, '\n', piece.size() - at);
    if (nl == nullptr) break;
    at = static_cast<size_t>(static_cast<const char*>(nl) - piece.data()) + 1;
    run_ = 0;
  }
  return found_;
}

bool bytesContainConflictMarker(std::string_view bytes) {
  conflictMarkerScan scan;
  return scan.Feed(bytes);
}

bool FileHasConflictMarkers(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  const std::string full = base::CleanPath(path);
  auto fd = base::OpenRegular(full, O_NOFOLLOW);
  if (!fd) return false;
  conflictMarkerScan scan;
  auto err = streamOpen(fd->get(), full, [&](std::string_view piece) { return !scan.Feed(piece); });
  return !err && scan.Found();
}

base::Result<bool> worktreeHasConflictMarkers(const repoState& st, std::string_view path) {
  TRY(confinePath(st.repo.Root, path));
  conflictMarkerScan scan;
  auto err = streamWorktreeFile(st.repo.Root, path,
                                [&](std::string_view piece) { return !scan.Feed(piece); });
  return !err && scan.Found();
}

}  // namespace larkspire::service
