#pragma once

// The Worktrees dialog and its repair dialog.

namespace larkspire::views {

class DialogStack;
struct WorktreesPart;

// Registers the Worktrees dialog (680 wide) and the repair dialog (560 wide).
void registerWorktreeModals(DialogStack& stack, WorktreesPart& part);

}  // namespace larkspire::views
