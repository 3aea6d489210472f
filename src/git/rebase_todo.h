#pragma once

// Git's interactive-rebase todo list ("rebase-merge/git-rebase-todo"), edited
// as text while the rebase is paused: the command word of one entry, moves,
// and the arrangement of "fixup!" and "squash!" commits after their targets.
// An entry is a line that is neither blank nor a "#" comment; its index is
// its 0-based position among the entries, the count ReadOperation's Todos
// use. Every edit works the whole change out before it writes anything, so a
// refused edit leaves the file as it was.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

inline const base::Err ErrTodoIndex = base::New("todo index out of range");
inline const base::Err ErrTodoMove = base::New("todo move out of range");
inline const base::Err ErrTodoCommand = base::New("unsupported rebase todo command");
inline const base::Err ErrNoTodo = base::New("no interactive rebase todo");
inline const base::Err ErrNoGitDir = base::New("git dir unavailable");

// The command word trimmed and lower-cased, its one-letter form spelled out
// ("p" gives "pick"): pick, reword, edit, squash, fixup or drop.
base::Result<std::string> NormalizeTodoCommand(std::string_view command);

// The pure edits of the whole todo text.
// Sets the command word of the entry at index; the rest of its line is kept.
base::Result<std::string> rewriteTodoCommand(std::string_view text, int64_t index,
                                             std::string_view command);
// Swaps the entry at index with the one above (delta -1) or below (+1).
base::Result<std::string> moveTodoAt(std::string_view text, int64_t index, int64_t delta);
// Moves the entry at source so that it stands before the entry that was at
// target (clamped; the number of entries means the end).
base::Result<std::string> reorderTodoAt(std::string_view text, int64_t source, int64_t target);

struct AutosquashTodo {
  std::string Text;
  int64_t Moved = 0;  // entries attached to a target
};
// Attaches every "fixup!"/"squash!" pick to the nearest earlier entry whose
// subject is its target. When nothing moves the text comes back unchanged.
AutosquashTodo autosquashTodo(std::string_view text);

struct AutosquashTarget {
  std::string Target;
  std::string Kind;  // "fixup" or "squash"
  bool Found = false;
};
// The target and kind of one subject's outermost prefix (case ignored).
AutosquashTarget autosquashTarget(std::string_view subject);

// Every entry of the paused rebase's todo file, trimmed, in order (the
// operation record keeps only the first few).
base::Result<std::vector<std::string>> RebaseTodoEntries(const Runner& runner,
                                                         const base::Context& ctx);

// The same edits on the todo file of the paused rebase.
base::Err SetRebaseTodoCommand(const Runner& runner, const base::Context& ctx, int64_t index,
                               std::string_view command);
base::Err MoveRebaseTodo(const Runner& runner, const base::Context& ctx, int64_t index,
                         int64_t delta);
base::Err ReorderRebaseTodo(const Runner& runner, const base::Context& ctx, int64_t source,
                            int64_t target);
// The number of entries moved; the file is not written when it is 0.
base::Result<int64_t> AutosquashRebaseTodo(const Runner& runner, const base::Context& ctx);

}  // namespace larkspire::git
