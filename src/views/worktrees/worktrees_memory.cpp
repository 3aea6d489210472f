/*
 * Gives the worktree list a slot in the repository memory, with a Reload request as the way to
 * fetch a list not remembered.
 */
#include "views/worktrees/worktrees_memory.h"

#include "views/session/list_memory.h"
#include "views/worktrees/requests.h"
#include "views/worktrees/worktrees_part.h"

namespace larkspire::views {

void registerWorktreesMemory(WorktreesPart& part) {
  rememberShownList<WorktreesMemory>(part.session(), &SessionState::gitWorktrees,
                                     worktrees::Reload{});
}

}  // namespace larkspire::views
