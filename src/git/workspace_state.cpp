#include "git/workspace_state.h"

namespace larkspire::git {

base::Result<WorkspaceState> ReadWorkspaceState(const Runner& runner, const base::Context& ctx) {
  WorkspaceState state;
  state.Status = TRY(ReadStatus(runner, ctx));
  state.Operation = ReadOperation(runner, ctx);

  // A repository without commits has no log and no stash; neither is a
  // failure of the overview.
  if (auto last = HeadCommit(runner, ctx)) {
    state.Last = std::move(*last);
    state.HasLast = true;
  }
  if (auto count = StashCount(runner, ctx)) state.StashCount = *count;

  // The reads above swallow their own failures, a cancellation among them.
  if (base::Err err = ctx.Err()) return base::Fail(std::move(err));
  return state;
}

}  // namespace larkspire::git
