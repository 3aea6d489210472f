#pragma once

// The git commands that move paths and patches in and out of the index and
// the work tree: stage, unstage, drop from the index, apply a patch, restore a
// file. A failed command returns the runner's CommandError unchanged. File
// names are taken literally (no wildcards, no pathspec magic) and follow
// "--", or go to standard input for a list. Nothing here locks: the caller holds the repository's
// write lock around every change.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

// Stages the path as it is in the work tree, a deletion included.
base::Err StageFile(const Runner& runner, const base::Context& ctx, const std::string& path);

// Stages the paths in one command; runs nothing for an empty list.
base::Err StageFiles(const Runner& runner, const base::Context& ctx,
                     const std::vector<std::string>& paths);

// Takes the path out of the index, also on a branch without commits (where
// there is no HEAD to restore from) and for both sides of a staged rename:
// renamedFrom names the rename's source as the caller's status shows it
// (empty for none); without it the status is read to find it.
base::Err UnstageFile(const Runner& runner, const base::Context& ctx, const std::string& path,
                      const std::optional<std::string>& renamedFrom = std::nullopt);

// Restores the paths of the index from HEAD; runs nothing for an empty list.
base::Err UnstageFiles(const Runner& runner, const base::Context& ctx,
                       const std::vector<std::string>& paths);

// Removes the paths from the index and keeps the files; runs nothing for an
// empty list.
base::Err RemoveCached(const Runner& runner, const base::Context& ctx,
                       const std::vector<std::string>& paths);

// Settings pinned on every command that applies one of our patches, so that
// the user's configuration cannot make git rewrite the lines it applies
// (whitespace fixes), refuse them (whitespace errors, line-end safety
// checks) or match them loosely. The line-end conversion itself is left as
// configured: the diffs our patches are cut from went through the same one.
inline constexpr std::string_view kApplyConfig[] = {
    "-c", "apply.whitespace=nowarn", "-c", "apply.ignoreWhitespace=no", "-c", "core.safecrlf=false",
};

// The arguments of an "apply" command (command starts with "apply") with the
// pinned settings in front.
std::vector<std::string> ApplyArgs(const std::vector<std::string>& command);

// Applies a patch (git's diff format, zero context lines allowed) to the
// index; reverse applies it backwards.
// With zeroContext off, hunks must carry their context and keep their place
// at the start or end of a file: a patch written with context (a snapshot's
// index part) then never applies a second time onto a file it is in already.
base::Err ApplyCached(const Runner& runner, const base::Context& ctx, std::string_view patch,
                      bool reverse, bool zeroContext = true);

// Tests whether the patch would apply to the index; changes nothing.
base::Err CheckCached(const Runner& runner, const base::Context& ctx, std::string_view patch,
                      bool reverse, bool zeroContext = true);

// Applies a patch to the work tree.
base::Err ApplyWorktree(const Runner& runner, const base::Context& ctx, std::string_view patch,
                        bool reverse);

// Tests whether the patch would apply to the work tree; changes nothing. No
// error means it would.
base::Err CheckWorktree(const Runner& runner, const base::Context& ctx, std::string_view patch,
                        bool reverse);

// Overwrites the work-tree copy of the path with its index copy.
base::Err RestoreWorktree(const Runner& runner, const base::Context& ctx, const std::string& path);

// Whether the status lists the path as untracked; false when the status
// cannot be read or does not list the path.
bool IsUntracked(const Runner& runner, const base::Context& ctx, std::string_view path);

}  // namespace larkspire::git
