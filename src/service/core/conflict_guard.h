#pragma once

// Guards before a change of the index: confining a repository-relative path
// to the work tree, reading a work-tree file without following a link out of
// it, and the test for conflict markers that Git leaves in a file it could
// not merge.

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace larkspire::service {

struct repoState;

// The absolute path of a repository-relative path, taken literally: joined to
// the repository root and cleaned (an absolute path is taken as below the root).
// Fails with validation, Op "git.path": "missing path" for an empty path,
// "path escapes the repository" when the result is not inside the root.
// Links are not resolved; readers use streamWorktreeFile for that.
base::Result<std::string> worktreePath(const repoState& st, std::string_view path);

// The same confinement of an untrimmed path below root: the escape failure
// only (an empty path names the root).
base::Result<std::string> confinePath(std::string_view root, std::string_view path);

// Hands the regular file rel below root to onChunk, piece by piece, until the
// end or until onChunk returns false. Never follows a link: the folder that
// holds the file must resolve to a folder inside the resolved root
// (otherwise git::PathEscapesWorktree) and a link as the last element is
// refused like any other file that is not regular (git::NotARegularFile, as
// are FIFOs and devices; a folder gives git::PathIsDirectory). A missing file
// fails with a system error carrying ENOENT.
base::Err streamWorktreeFile(std::string_view root, std::string_view rel,
                             const std::function<bool(std::string_view)>& onChunk);

// Deletes the file rel below root under the same rule for its folder
// (otherwise git::PathEscapesWorktree). A link as the last element is removed
// itself, never its target; a folder is not removed. A missing file fails
// with a system error carrying ENOENT.
base::Err removeWorktreeFile(std::string_view root, std::string_view rel);

// Finds a line that starts with seven '<' in text fed in pieces, wherever the
// pieces are cut.
class conflictMarkerScan {
 public:
  // True once a marker has been seen (in this piece or an earlier one).
  bool Feed(std::string_view piece);
  bool Found() const { return found_; }

 private:
  int run_ = 0;  // '<' seen at the start of the current line; -1: not a marker line
  bool found_ = false;
};

// Any line of bytes (split at line feeds) starts with seven '<'.
bool bytesContainConflictMarker(std::string_view bytes);

// Any line of the regular file at the absolute path starts with seven '<'.
// The file is streamed, never read whole; a link as the last element is not
// followed. A missing, unreadable or non-regular file gives false.
bool FileHasConflictMarkers(std::string_view path);

// The conflict-marker test of a repository's work-tree file, path taken as
// given (untrimmed): the escape failure of confinePath, otherwise whether the
// file read by streamWorktreeFile holds a marker line (false when it cannot
// be read: missing, a link, a special file, behind a link out of the tree).
base::Result<bool> worktreeHasConflictMarkers(const repoState& st, std::string_view path);

}  // namespace larkspire::service
