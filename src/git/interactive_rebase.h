#pragma once

// Interactive rebases that never show Git's editor: a sequence editor of our
// own puts "break" in front of the plan Git wrote, so "rebase -i" returns at
// once with the rebase paused before its first step, and the todo list is
// then edited as text (git/rebase_todo.h).

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

// The sequence editor: Git calls it with the todo file's path. The plan goes
// behind a "break" into a companion file that replaces the todo only when
// the write succeeded.
inline constexpr std::string_view kSequenceEditorScript =
    "#!/bin/sh\n"
    "{ echo break; cat \"$1\"; } > \"$1.larkspire\" && mv \"$1.larkspire\" \"$1\"\n";

// Creates "larkspire-sequence-<digits>.sh" in folder, exclusively and
// complete, with mode 0700; returns its path.
base::Result<std::string> WriteSequenceEditorScript(const std::string& folder);

// The environment entries of a rebase driven by the script at scriptPath.
std::vector<std::string> SequenceEditorEnv(std::string_view scriptPath);

// Runs "rebase -i" onto base (or from the root) with the script as sequence
// editor. Git's own autosquash and autostash stay off: the plan is ours to
// edit, and local changes are refused rather than stashed away.
base::Err StartInteractiveRebase(const Runner& runner, const base::Context& ctx,
                                 std::string_view scriptPath, std::string_view base, bool root);

// Replaces the message of the commit at HEAD; staged changes stay out and
// the message is kept as written (white space cleaned only).
base::Err AmendMessage(const Runner& runner, const base::Context& ctx, std::string_view message);

}  // namespace larkspire::git
