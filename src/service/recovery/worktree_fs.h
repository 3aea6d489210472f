#pragma once

// File-system steps of the recovery features on work-tree entries, by
// descriptor and without following links on the way: the state of an entry,
// writing an entry back, and copying entries into a snapshot. A symbolic link
// is an entry of its own (its target text), never a way to another folder.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/fd.h"

namespace larkspire::service {

// The state of an entry that does not exist.
inline constexpr std::string_view kAbsentState = "absent";

// The elements of a repository-relative path. Empty paths, absolute paths,
// "." or ".." elements and any element that names a Git folder (".git" in
// any case, as a case-insensitive file system would take it) are refused
// (repeated slashes are tolerated). Every write of a restore goes through
// this check, so nothing is ever written into a Git folder.
base::Result<std::vector<std::string>> relativeElements(std::string_view rel);

// Whether a path element names a Git folder: ".git" in any case.
bool gitFolderName(std::string_view elem);

// The folder that holds rel below root, opened by descriptor one element at
// a time without following links; root itself may be reached through links.
// With create, missing folders are made with mode folderMode; without it a
// missing folder leaves the descriptor invalid (the entry is absent). A link
// or a non-folder on the way is refused.
struct worktreeParent {
  base::UniqueFd dir;  // invalid when a folder on the way is missing
  std::string name;    // the last element
};
base::Result<worktreeParent> openWorktreeParent(const std::string& root, std::string_view rel,
                                                bool create, mode_t folderMode = 0755);

// The state of an entry: "absent", or "sha256:" and the digest of a regular
// file's content or of a link's target text. Folders and special files fail.
base::Result<std::string> entryState(int dirFd, const std::string& name);

// entryState of rel below root, reached without following links; a missing
// folder on the way makes the entry absent.
base::Result<std::string> worktreeEntryState(const std::string& root, std::string_view rel);

// The prefix of a folder's state: "folder:sha256:" and the digest of the
// paths below it with their entries' states.
inline constexpr std::string_view kFolderStatePrefix = "folder:";

// What stands where rel is to be written back, as an action left it: rel
// with its worktreeEntryState, or its folderState when it is a folder, or,
// where a file or link stands in place of one of rel's folders, that entry
// with its state.
struct standingEntry {
  std::string path;
  std::string state;
};
base::Result<standingEntry> worktreeStandingEntry(const std::string& root, std::string_view rel);

// worktreeEntryState of rel, or its folder state when it is a folder.
base::Result<std::string> worktreeEntryOrFolderState(const std::string& root, std::string_view rel);

// The permission bits of the folder rel below root, reached without following
// links; nothing when no folder stands there.
std::optional<mode_t> worktreeFolderMode(const std::string& root, std::string_view rel);

// Takes away what stands at rel below root: a file or link, or a folder with
// everything below it, reached without following links.
base::Err removeWorktreeEntry(const std::string& root, std::string_view rel);

// Makes the folder rel below root with exactly the permission bits mode (its
// missing parents 0755), reached without following links; a folder already
// there is left as it is.
base::Err makeWorktreeFolder(const std::string& root, std::string_view rel, mode_t mode);

// Whether the entry name in dirFd already is what the entry at source holds:
// the same kind, the same content (a link's target text for a link) and, for
// a regular file, the same permission bits. A missing entry is not.
base::Result<bool> entryHolds(int dirFd, const std::string& name, const std::string& source);

// Replaces the entry name in dirFd with a copy of the entry at source (a
// regular file, streamed, or a link, recreated as a link). The copy is made
// beside the target and renamed over it, so nothing is ever written through a
// link that stands at the target. A regular file gets newMode, or with
// keepMode the mode of the regular file it replaces. A folder at the target
// is not replaced.
base::Err replaceEntryFrom(int dirFd, const std::string& name, const std::string& source,
                           mode_t newMode, bool keepMode);

// Copies the entry at source into destination (which must not exist): a
// regular file with its permission bits, a link as a link, a folder with
// everything below it (folders made 0700). FIFOs, devices and sockets are
// passed over, and so is a Git folder or file (".git" in any case) below a
// copied folder: a restore never writes one back. Returns the number of
// entries copied.
base::Result<int64_t> copyEntryInto(const std::string& source, const std::string& destination);

}  // namespace larkspire::service
