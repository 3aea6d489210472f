#pragma once

// The refs of a repository read straight from the files of its Git folders,
// without a git process: what a view keyed on the refs checks before every
// page.

#include <cstdint>
#include <optional>
#include <string>

namespace larkspire::git {

// A digest of every ref as the Git folders hold them: the HEAD of this work
// tree, of the main one and of every linked one, packed-refs, and each loose
// ref under refs/ by name, the common folder's and gitDir's own (the refs a
// linked work tree keeps for itself), together with the files that decide
// which commits lie below them (see AncestryFilesDigest). Files are taken as
// written, so moving a branch, packing refs, adding a loose one, moving any
// work tree's HEAD, deepening a shallow clone or changing the grafts changes
// the digest; lock files of a write in progress are left out. None
// when the refs are kept in the reftable format (no files to read) or a file
// or folder cannot be read: ask git then.
std::optional<uint64_t> RefFilesDigest(const std::string& gitDir, const std::string& commonDir);

// A digest of the files that cut or rewire the history under the refs:
// "shallow" (the boundary of a shallow clone) and "info/grafts", each by its
// content, its absence told apart from an empty file. None when commonDir is
// empty or one of them exists but cannot be read.
std::optional<uint64_t> AncestryFilesDigest(const std::string& commonDir);

}  // namespace larkspire::git
